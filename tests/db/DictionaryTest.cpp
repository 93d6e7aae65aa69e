// The dictionary of both kinds against a SQLite file and the SQL Server stand-in, and the script
// executor on both.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "db/UMsSqlDBDictionary.h"
#include "db/USqliteDBDictionary.h"
#include "db/UUniSqlExecutor.h"
#include "db/UniConnection.h"
#include "support/TestConnections.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProgramClasses(); }

  std::unique_ptr<TUniConnection> Sqlite() {
    auto c = TDBObjectFactory::CreateConnection("Sqlite");
    c->Database = dir_.File("d.db");
    c->SpecificOptions.push_back("ForceCreateDatabase=True");
    c->Open();
    return c;
  }
  std::unique_ptr<TUniConnection> MsSql() {
    auto c = TDBObjectFactory::CreateConnection("MsSql");
    test::PointAtTestServer(*c, server_);
    c->Open();
    return c;
  }

  test::TempDir dir_;
  test::TdsTestServer server_;
};

TEST_F(DictionaryTest, SqliteTablesColumnsKeysAndAutoIncrement) {
  auto db = Sqlite();
  TUniSqlExecutor executor(db.get());
  executor.Execute("create table a (id integer primary key autoincrement, name varchar(20) not null default 'x', "
                   "amount numeric(10,2));"
                   "create table b (x int, y text, primary key (x, y));"
                   "create unique index ux_name on a(name);"
                   "create view v as select * from a;"
                   "create table [O'Brien] (q int)");
  auto dict = TDBObjectFactory::CreateDictionary(*db);
  EXPECT_EQ(dict->GetTableNames(""), (std::vector<std::string>{"O'Brien", "a", "b"})) << "no sqlite_sequence";
  EXPECT_EQ(dict->GetViewNames(""), (std::vector<std::string>{"v"}));
  EXPECT_FALSE(dict->SupportsSchema());

  auto info = dict->GetTableInfo("", "a");
  EXPECT_EQ(info->FieldNames, (std::vector<std::string>{"id", "name", "amount"}));
  EXPECT_EQ(info->FieldTypes.Value("name"), "varchar(20)");
  EXPECT_EQ(info->FieldTypes.Value("amount"), "numeric(10,2)");
  EXPECT_EQ(info->NotNull.Value("name"), "-1");
  EXPECT_EQ(info->Defaults.Value("name"), "'x'");
  EXPECT_EQ(info->PrimaryKeys.Value("id"), "1");
  EXPECT_FALSE(info->Identities.Has("id")) << "no row yet, so no sqlite_sequence entry";
  EXPECT_EQ(info->IndexKinds.Value("ux_name"), "UNIQUE");
  db->ExecSQL("insert into a (name) values ('n')");
  EXPECT_EQ(dict->GetTableInfo("", "a")->Identities.Value("id"), "-1");

  auto composite = dict->GetTableInfo("", "b");
  EXPECT_EQ(composite->PrimaryKeys.Value("x"), "1");
  EXPECT_EQ(composite->PrimaryKeys.Value("y"), "2");
  EXPECT_EQ(dict->GetUniqueIndexFields("", "b"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(dict->GetFieldNames("", "O'Brien"), (std::vector<std::string>{"q"}));
  EXPECT_TRUE(dict->GetFieldNames("", "missing").empty());
  EXPECT_EQ(dict->GetTableInfo("", "O'Brien")->FieldNames, (std::vector<std::string>{"q"}));
  EXPECT_EQ(dict->GetDropTableSql("", "a"), "drop table [a]");
}

TEST_F(DictionaryTest, SqlServerCatalogueAsTheDictionaryReadsIt) {
  auto db = MsSql();
  TUniSqlExecutor executor(db.get());
  executor.Execute("create table dbo.T (id bigint not null identity, n nvarchar(max), d decimal(10,2) default 0, "
                   "c nchar(10), a int not null, b int not null, CONSTRAINT pk_T PRIMARY KEY([a],[b]))\nGO\n"
                   "create unique index ux_c on T (c)\nGO\ncreate table [x';drop table y--] (q int)\n");
  auto dict = TDBObjectFactory::CreateDictionary(*db);
  auto* mssql = dynamic_cast<TMsSqlDBDictionary*>(dict.get());
  ASSERT_NE(mssql, nullptr);
  // Only "Microsoft SQL Server 2000 - ..." reads as a number; later texts put more before the "-".
  EXPECT_EQ(mssql->GetServerVersion(), 0);
  EXPECT_EQ(ParseServerVersion("Microsoft SQL Server 2000 - 8.00.2039"), 2000);
  EXPECT_EQ(ParseServerVersion("PostgreSQL 15"), 0);
  EXPECT_EQ(dict->GetDefaultSchema(), "dbo");
  EXPECT_EQ(dict->GetTableNames("dbo"), (std::vector<std::string>{"T", "x';drop table y--"}));
  auto schemas = dict->GetSchemaNames();
  EXPECT_NE(std::find(schemas.begin(), schemas.end(), "dbo"), schemas.end());
  EXPECT_EQ(std::find(schemas.begin(), schemas.end(), "db_owner"), schemas.end());
  auto databases = mssql->GetDatabaseNames();
  EXPECT_NE(std::find(databases.begin(), databases.end(), "master"), databases.end());

  auto info = dict->GetTableInfo("dbo", "T");
  EXPECT_EQ(info->FieldTypes.Value("n"), "nvarchar(MAX)");
  EXPECT_EQ(info->FieldTypes.Value("d"), "decimal(10,2)");
  EXPECT_EQ(info->FieldTypes.Value("c"), "nchar(10)");
  EXPECT_EQ(info->FieldTypes.Value("id"), "bigint");
  EXPECT_EQ(info->Defaults.Value("d"), "((0))");
  EXPECT_EQ(info->NotNull.Value("id"), "-1");
  EXPECT_EQ(info->PrimaryKeys.Value("a"), "-1");
  EXPECT_EQ(info->PrimaryKeys.Value("b"), "-1");
  EXPECT_FALSE(info->IndexColumns.Has("pk_T"));
  EXPECT_EQ(info->IndexKinds.Value("ux_c"), "UNIQUE");
  EXPECT_EQ(info->Identities.Value("id"), "-1");
  EXPECT_EQ(dict->GetDBFieldTypes("dbo", "T").Value("n"), "nvarchar(MAX)");
  EXPECT_EQ(dict->GetUniqueIndexFields("dbo", "T"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(dict->GetTableInfo("dbo", "x';drop table y--")->FieldNames, (std::vector<std::string>{"q"}));
  EXPECT_EQ(dict->GetDropTableSql("dbo", "T"), "drop table [dbo].[T]");
}

TEST_F(DictionaryTest, ScriptExecutionStopsAtTheFailingStatement) {
  auto sqlite = Sqlite();
  TUniSqlExecutor executor(sqlite.get());
  try {
    executor.Execute("create table s (a int primary key); insert into s values (1); insert into s values (1); "
                     "insert into s values (3);");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(executor.Succeeded());
  EXPECT_EQ(sqlite->ExecSQL("delete from s"), 1) << "the first statements stay done, the last did not run";
  EXPECT_TRUE(executor.Execute(""));

  auto mssql = MsSql();
  TUniSqlExecutor remote(mssql.get());
  EXPECT_TRUE(remote.Execute("create table m (a int)\ninsert into m values (1)\ninsert into m values (2)\ngo\n"
                             "insert into m values (3)"));
  EXPECT_EQ(mssql->ExecSQL("delete from m"), 3) << "several statements of one batch run in one round trip";
}

}  // namespace
}  // namespace quarrow
