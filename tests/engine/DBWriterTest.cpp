// The SQL Server writer against the TDS test server: load types, identity columns, refused
// targets, and values that must arrive exactly (NULL, long texts, 64-bit integers, doubles).
#include <gtest/gtest.h>


#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBTableStruct.h"
#include "engine/UMsSqlWriter.h"
#include "support/LoadSettingsGuard.h"
#include "support/TdsTestServer.h"
#include "support/TestConnections.h"

namespace quarrow {
namespace {

class DBWriterTest : public ::testing::Test {
 protected:
  test::LoadSettingsGuard settingsGuard;  // SetUp changes them
  void SetUp() override {
    RegisterProgramClasses();
    // These tests drive the one-statement-per-row path; the bulk path has its own.
    TDBImportSettings::Instance().BulkBatchRows = 0;
    target = std::make_unique<TDBObjectFactory>("MsSql");
    TUniConnection& c = target->GetConnection();
    test::PointAtTestServer(c, server);
    c.Open();
    convert.SetConnection(&c);
  }
  void Run(const std::string& sql) {
    TUniQuery q(&target->GetConnection());
    q.SQL = sql;
    q.ExecSQL();
  }
  std::vector<std::vector<std::string>> Select(const std::string& sql) {
    TUniQuery q(&target->GetConnection());
    q.SQL = sql;
    q.Open();
    std::vector<std::vector<std::string>> rows;
    for (; !q.Eof(); q.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.IsNull(i) ? "<null>" : std::string(q.AsString(i)));
      rows.push_back(row);
    }
    return rows;
  }
  // The writer over table dbo.<table> with the given load type; the rows go in as texts, "<null>" as NULL.
  void Load(const std::string& table, const std::string& loadType, const std::vector<std::vector<std::string>>& rows,
            const std::string& key = "") {
    TDBTableStruct structure;
    structure.SetObjectFactory(target.get());
    structure.SchemaName = "dbo";
    structure.TableName = table;
    structure.FillStruct();
    structure.LoadType = loadType;
    structure.UpdateKey = key;
    auto writer = convert.CreateWriter(test::CurrentLoadSettings());
    writer->SetTableStruct(&structure);
    writer->BeforeWork();
    for (const auto& row : rows) {
      writer->BeginRecord();
      for (size_t i = 0; i < row.size(); ++i) {
        if (row[i] == "<null>") {
          writer->SetNull(static_cast<int>(i));
        } else {
          writer->SetValue(static_cast<int>(i), row[i]);
        }
      }
      try {
        writer->Write();
      } catch (const std::exception& error) {
        failures.push_back(error.what());
      }
    }
    writer->AfterWork();
    rowsWritten = writer->RowIndex;
  }

  test::TdsTestServer server;
  std::unique_ptr<TDBObjectFactory> target;
  TDBConvertObjectFactory convert;
  std::vector<std::string> failures;
  int rowsWritten = 0;
};

TEST_F(DBWriterTest, AppendKeepsEveryValueExact) {
  Run("create table dbo.t (id int identity(1,1) primary key, big bigint, d float, n nvarchar(max), s nvarchar(5), "
      "flag bit)");
  const std::string longText(5000, 'x');
  Load("t", "Append",
       {{"7", "9223372036854775807", "0.30000000000000004", longText, "abc", "true"},
        {"8", "<null>", "<null>", "", "<null>", "0"},
        {"9", "-9223372036854775808", "1e308", "null", "toolong", "1"}});
  EXPECT_EQ(rowsWritten, 2);
  ASSERT_EQ(failures.size(), 1u);  // the value too long for s fails its row instead of being cut
  EXPECT_NE(failures[0].find("insert into [dbo].[t]"), std::string::npos) << failures[0];
  auto rows = Select("select id, big, d, len(n), s, flag from dbo.t order by id");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"7", "9223372036854775807", "0.30000000000000004", "5000", "abc", "True"},
                                                         {"8", "<null>", "<null>", "0", "<null>", "False"}}));
}

TEST_F(DBWriterTest, ReplaceUpdateAndUpsert) {
  Run("create table dbo.p (id int not null primary key, name nvarchar(20))");
  Run("insert into dbo.p values (1, 'old'), (2, 'two')");
  Load("p", "Replace", {{"1", "one"}});
  EXPECT_EQ(Select("select id, name from dbo.p order by id"), (std::vector<std::vector<std::string>>{{"1", "one"}}));
  Load("p", "Update", {{"1", "uno"}, {"5", "nobody"}}, "ID");
  EXPECT_EQ(Select("select id, name from dbo.p order by id"), (std::vector<std::vector<std::string>>{{"1", "uno"}}));
  Load("p", "Upsert", {{"1", "eins"}, {"3", "drei"}}, "id");
  EXPECT_EQ(Select("select id, name from dbo.p order by id"),
            (std::vector<std::vector<std::string>>{{"1", "eins"}, {"3", "drei"}}));
  EXPECT_TRUE(failures.empty()) << failures.front();
}

TEST_F(DBWriterTest, RefusesTimestampTablesAndEmptyFieldLists) {
  Run("create table dbo.ts (id int, rv timestamp)");
  try {
    Load("ts", "Append", {{"1", "x"}});
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot insert an explicit value into a timestamp column.");
  }
  TTableStruct empty;
  empty.SetDBKind("MsSql");
  auto writer = convert.CreateWriter(test::CurrentLoadSettings());
  writer->SetTableStruct(&empty);
  try {
    writer->BeforeWork();
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "FieldNames is not init.");
  }
}

}  // namespace
}  // namespace quarrow
