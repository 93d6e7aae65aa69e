// Source options against a SQLite source of a running application: structure and samples,
// the column selection and the statement the reader runs.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "app/UQuarrow.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "engine/URunContext.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UQuerySourceOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

class SourcePreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    TQuarrow& app = TQuarrow::Instance("quarrow", {"session=x.uld"});
    TUniConnection& source = app.SourceDBFactory()->GetConnection();
    source.Database = dir.File("src.db");
    source.SpecificOptions.push_back("ForceCreateDatabase=True");
    source.Open();
    context = app.NewRunContext();
    Run("create table people (id integer primary key, code text, name text)");
    for (int i = 1; i <= 12; ++i) {
      Run("insert into people values (" + std::to_string(i) + ", 'c" + std::to_string(i) + "', 'n" +
          std::to_string(i) + "')");
    }
  }
  void TearDown() override {
    context.reset();
    TApp::FreeInstance();
  }
  void Run(const std::string& sql) {
    TUniQuery q(&TDBConvertApp::Instance().SourceDBFactory()->GetConnection());
    q.SQL = sql;
    q.ExecSQL();
  }
  static std::vector<std::string> FirstRow(TDataReader& reader) {
    reader.Open();
    reader.GotoIndex(1);
    std::vector<std::string> row;
    for (int c = 0; c < reader.ColumnCount(); ++c) row.emplace_back(reader.FilteredValue(c));
    reader.Close();
    return row;
  }

  test::TempDir dir;
  std::unique_ptr<TRunContext> context;  // the application's databases
};

TEST_F(SourcePreparationTest, SamplesTellANullFromAnEmptyText) {
  Run("update people set code = NULL, name = '' where id = 2");
  TTableSourceOptions source;
  source.BindRunContext(context.get());
  source.SetItemName("people");
  source.Refresh();
  ASSERT_EQ(source.SampleNulls.size(), source.SampleRows.size());
  EXPECT_EQ(source.SampleRows[1], (std::vector<std::string>{"2", "", ""}));
  EXPECT_EQ(source.SampleNulls[1], (std::vector<char>{0, 1, 0}));
  EXPECT_EQ(source.SampleNulls[0], (std::vector<char>{0, 0, 0}));
}

TEST_F(SourcePreparationTest, TableSourceReadsTheChosenColumns) {
  TTableSourceOptions source;
  source.BindRunContext(context.get());
  source.SetItemName("people");
  source.Refresh();
  EXPECT_EQ(source.OriginColumnNames, (std::vector<std::string>{"id", "code", "name"}));
  ASSERT_EQ(source.SampleRows.size(), 10u);
  EXPECT_EQ(source.SampleRows[9], (std::vector<std::string>{"10", "c10", "n10"}));

  // As saved: Columns=1|3, SelectedColumnNames=id|name.
  source.SelectedColumns = {"0", "2"};
  source.SelectedColumnNames = {"id", "name"};
  source.PrepareConvert();
  EXPECT_EQ(source.DataReader()->Sql, "select [id],[name] from [people]");
  EXPECT_EQ(source.TableStruct().FieldNames, (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(FirstRow(source.GetDataReader()), (std::vector<std::string>{"1", "n1"}));

  // A saved index past the last column (the column was dropped) means every column again.
  source.SelectedColumns = {"0", "5"};
  source.PrepareConvert();
  EXPECT_EQ(source.SelectedColumnNames, source.OriginColumnNames);
  EXPECT_EQ(FirstRow(source.GetDataReader()), (std::vector<std::string>{"1", "c1", "n1"}));
}

TEST_F(SourcePreparationTest, OptionsBoundToNoContextLeaveTheApplicationsDatabasesAlone) {
  TTableSourceOptions source;
  source.SetItemName("people");
  source.Refresh();
  EXPECT_TRUE(source.OriginColumnNames.empty());
  EXPECT_TRUE(source.SchemaOptions.TableNames.empty());
  EXPECT_THROW(source.PrepareConvert(), std::runtime_error);  // no reader without a source
}

TEST_F(SourcePreparationTest, QuerySourceUsesAColumnWindowOnlyForAnotherOrder) {
  TQuerySourceOptions source;
  source.BindRunContext(context.get());
  source.QueryOptions.Sql = "select id, code, name from people order by id;";
  source.PrepareConvert();
  EXPECT_EQ(source.DataReader()->Sql, "select id, code, name from people order by id");
  EXPECT_EQ(&source.GetDataReader(), source.DataReader());
  EXPECT_EQ(source.TableStruct().FieldNames, (std::vector<std::string>{"id", "code", "name"}));

  source.SelectedColumnNames = {"name", "ID", "gone"};
  TDataReader& window = source.GetDataReader();
  EXPECT_NE(&window, source.DataReader());
  EXPECT_EQ(source.SelectedColumns, (std::vector<std::string>{"2", "0", "-1"}));
  window.Open();
  window.GotoIndex(1);
  EXPECT_EQ(window.Value(0), "n1");
  EXPECT_EQ(window.Value(1), "1");
  EXPECT_TRUE(window.IsNull(2));
  window.Close();
}

TEST_F(SourcePreparationTest, AMissingTableFailsPreparationWithTheDatabasesMessage) {
  TTableSourceOptions source;
  source.BindRunContext(context.get());
  source.SetItemName("no_such_table");
  EXPECT_NO_THROW(source.Refresh());  // sampling is a courtesy
  EXPECT_TRUE(source.OriginColumnNames.empty());
  try {
    source.PrepareConvert();
    ADD_FAILURE();
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("no_such_table"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace quarrow
