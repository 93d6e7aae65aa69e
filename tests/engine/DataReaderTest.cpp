// The database reader over SQLite files, and the column and row decorators.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "engine/ULobFileOptions.h"
#include "engine/UUniDBReader.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow {
namespace {

class DataReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    connection->Open();
    Run("create table t (id integer primary key, name text, amount real, raw varbinary(8), pic blob, born datetime)");
    Run("insert into t values (1, 'a', 0.1, x'0AFF', x'00FF10', '2020-01-15 10:30:00.125')");
    Run("insert into t values (2, '', 0.30000000000000004, x'', x'', '2020-01-15')");
    Run("insert into t values (3, null, null, null, null, null)");
    reader.SetConnection(connection.get());
  }
  void Run(const std::string& sql) {
    TUniQuery q(connection.get());
    q.SQL = sql;
    q.ExecSQL();
  }
  // Every value of the reader from its current position on, "<null>" for NULL.
  static std::vector<std::vector<std::string>> Rows(TDataReader& r) {
    std::vector<std::vector<std::string>> rows;
    if (r.RecordCount() > 0) r.GotoIndex(1);
    for (; r.HasNext(); r.Next()) {
      std::vector<std::string> row;
      for (int c = 0; c < r.ColumnCount(); ++c) row.push_back(r.IsNull(c) ? "<null>" : std::string(r.FilteredValue(c)));
      rows.push_back(row);
    }
    return rows;
  }

  test::TempDir dir;
  std::unique_ptr<TUniConnection> connection = test::SqliteConnection(dir.File("src.db"));
  TUniDBReader reader;
};

TEST_F(DataReaderTest, DeliversEveryValueAsTextAndNullAsNull) {
  reader.SourceType = "Table";
  reader.TableName = "t";
  reader.Sql = "select * from t";
  reader.Open();
  EXPECT_EQ(reader.RecordCount(), 3);
  EXPECT_EQ(reader.FieldNames, (std::vector<std::string>{"id", "name", "amount", "raw", "pic", "born"}));
  EXPECT_EQ(reader.ColumnName(5), "born");
  EXPECT_EQ(Rows(reader), (std::vector<std::vector<std::string>>{
                              {"1", "a", "0.1", "0AFF", std::string("\0\xFF\x10", 3), "2020-01-15 10:30:00.125"},
                              {"2", "", "0.30000000000000004", "", "", "2020-01-15"},
                              {"3", "<null>", "<null>", "<null>", "<null>", "<null>"}}));
  reader.Close();
  EXPECT_EQ(reader.RecordCount(), 0);
  EXPECT_TRUE(reader.FieldNames.empty());
}

TEST_F(DataReaderTest, ColumnAndRowWindows) {
  Run("create table n (v integer)");
  Run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) insert into n select x from c");
  reader.SourceType = "Table";
  reader.Sql = "select v, v * 2 from n";
  reader.Open();
  TPartRowDataReader window(reader, 11, 5);
  EXPECT_EQ(window.RecordCount(), 5);
  window.GotoIndex(1);
  EXPECT_EQ(reader.RecordIndex(), 11);
  EXPECT_EQ(window.RecordIndex(), 1);
  EXPECT_EQ(window.Value(0), "11");
  window.GotoIndex(1);  // never backwards
  EXPECT_EQ(window.Value(0), "11");

  TPartColumnDataReader columns(window, {"1", "-1", "0"});
  EXPECT_EQ(columns.ColumnCount(), 3);
  EXPECT_EQ(columns.Value(0), "22");
  EXPECT_TRUE(columns.IsNull(1));
  EXPECT_EQ(columns.Value(2), "11");
  EXPECT_THROW(TPartColumnDataReader(reader, {"x"}), std::runtime_error);

  struct Case {
    int skip, load, total, expected;
  } cases[] = {{10, 5, 100, 5}, {10, 50, 12, 2}, {10, 5, 3, 0}, {0, 0, 100, 0}};
  for (const auto& c : cases) {
    reader.Close();
    reader.Sql = "select v from n where v <= " + std::to_string(c.total);
    reader.Open();
    EXPECT_EQ(TPartRowDataReader(reader, c.skip + 1, c.load).RecordCount(), c.expected) << c.skip << "/" << c.load;
  }
}

TEST_F(DataReaderTest, SamplesTablesWithALimitAndQueriesWhole) {
  reader.SourceType = "Table";
  reader.Sql = "select * from t";
  reader.OpenFirst(10);
  EXPECT_EQ(reader.Sql, "select * from t limit 10");
  EXPECT_EQ(reader.RecordCount(), 3);

  TUniDBReader query;
  query.SetConnection(connection.get());
  query.SourceType = "Query";
  query.Sql = "select id from t";
  query.OpenFirst(10);
  EXPECT_EQ(query.Sql, "select id from t");
}

TEST_F(DataReaderTest, FailingStatementsRaiseAndDescriptionsNameTheSource) {
  reader.SourceType = "Query";
  reader.Sql = "select * from missing_table";
  EXPECT_THROW(reader.Open(), std::exception);

  std::string longSql = "select " + std::string(280, 'x') + " from t";
  reader.Sql = longSql;
  EXPECT_EQ(reader.Desc(), "From Query: " + longSql.substr(0, 40) + "   ......   " + longSql.substr(longSql.size() - 20));
  reader.SourceType = "Table";
  reader.SchemaName = "main";
  reader.TableName = "Orders";
  EXPECT_EQ(reader.Desc(), "From Table: main.Orders");
  EXPECT_EQ(reader.BadFileName(), MyDocumentsFolder() + "/Quarrow/orders_bad.csv");
  EXPECT_TRUE(DirectoryExists(MyDocumentsFolder() + "/Quarrow"));
}

TEST_F(DataReaderTest, UnloadsLargeValuesToFilesWhenAsked) {
  TLobFileOptions options;
  options.ToSeparateFile = true;
  options.FolderRoot = dir.File("lobs");
  options.FolderFileCount = 2;
  reader.LobOptions = &options;
  reader.SourceType = "Table";
  reader.Sql = "select id, pic from t";
  reader.Open();
  reader.GotoIndex(1);
  std::string first(reader.FilteredValue(1));
  EXPECT_EQ(first, dir.File("lobs") + "/00000000/00000001.pic.blob");
  EXPECT_EQ(ReadFileBytes(first), std::string("\0\xFF\x10", 3));
  EXPECT_EQ(reader.Value(1), std::string_view("\0\xFF\x10", 3));  // Value never unloads
  reader.Next();
  reader.Next();
  EXPECT_TRUE(reader.IsNull(1));
}

}  // namespace
}  // namespace quarrow
