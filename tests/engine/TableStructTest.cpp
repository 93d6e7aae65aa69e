#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "engine/UDBTableStruct.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

class TableStructTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProgramClasses(); }
};

TEST_F(TableStructTest, FillsItselfFromTheDatabase) {
  test::TempDir dir;
  TDBObjectFactory factory("Sqlite");
  factory.GetConnection().Database = dir.File("s.db");
  factory.GetConnection().SpecificOptions.push_back("ForceCreateDatabase=True");
  factory.GetConnection().Open();
  TUniQuery create(&factory.GetConnection());
  create.SQL = "create table people (id integer primary key, name varchar(20), born datetime)";
  create.ExecSQL();

  TDBTableStruct structure;
  structure.SetObjectFactory(&factory);
  structure.TableName = "people";
  structure.FillStruct();
  EXPECT_EQ(structure.DBKind, "Sqlite");
  EXPECT_EQ(structure.AllFieldNames, (std::vector<std::string>{"id", "name", "born"}));
  EXPECT_EQ(structure.FieldNames, structure.AllFieldNames);
  EXPECT_EQ(structure.DBTypes.Value("name"), "varchar(20)");
  EXPECT_TRUE(structure.IsDateField("BORN"));
  EXPECT_FALSE(structure.IsDateField("name"));
  EXPECT_EQ(structure.FieldKindNames().back(), "born=ftDateTime");

  structure.LoadType = "Upsert";
  structure.Reset();
  EXPECT_EQ(structure.LoadType, "Replace");
  EXPECT_TRUE(structure.FieldNames.empty());
}

TEST_F(TableStructTest, SettlesAutoDetectedDateFormatsFromSamples) {
  TTableStruct structure;
  structure.SetDBKind("MsSql");
  structure.FieldNames = {"id", "born", "fixed"};
  structure.DateFormats.Set("born", "auto detect");
  structure.DateFormats.Set("fixed", "dd/mm/yyyy");
  EXPECT_TRUE(structure.HasAutoDetect());

  structure.ReadSourceSample({});  // an empty source: nothing to learn from
  EXPECT_EQ(structure.DateFormats.Value("born"), "auto detect");

  const TSampleRows samples = {{"1", "2020-01-15", "01/02/2020"}, {"2", "2020-02-01", "03/04/2020"}};
  structure.ReadSourceSample(samples);
  EXPECT_EQ(structure.DateFormats.Value("born"), structure.DateParser().DisplayForm("yyyy-mm-dd"));
  EXPECT_EQ(structure.DateFormats.Value("fixed"), "dd/mm/yyyy");
  EXPECT_FALSE(structure.HasAutoDetect());

  structure.FieldNames.push_back("late");
  structure.DateFormats.Set("late", "auto detect");
  try {
    structure.ReadSourceSample(samples);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "TTableStruct.ReadSourceSample, FieldName: late FieldIndex: 3 >  Source Column Count: 3 - 1");
  }
}

TEST_F(TableStructTest, SqlFileOutputLearnsDatesAndNumbersFromSamples) {
  TTableStruct structure;
  structure.SetDBKind("MsSql");
  structure.FieldNames = {"born", "amount", "code", "month", "empty"};
  const TSampleRows samples = {{"2020-01-15", "1.5", "A1", "202001", ""},
                               {"2020-02-01", "N/A", "17", "202002", ""},
                               {"2020-03-01", "-2e3", "B", "202003", ""}};
  structure.ReadSourceSampleForToFile(samples);
  EXPECT_EQ(structure.DateFormats.Count(), 1u);
  EXPECT_TRUE(structure.DateFormats.Has("born"));
  // "202001" reads as yyyymm, which is not taken for a date here: its values are numbers.
  EXPECT_EQ(structure.NumberFields, (std::vector<std::string>{"amount", "month"}));
}

}  // namespace
}  // namespace quarrow
