// The nightly rerun: a saved job run again into the tables its first run created or loaded. Tables
// of different widths follow one another in one process, so each item's staging on the target
// must be of its own table's shape, on the bulk path and the row path, one table at a time or
// several at once.
#include <gmock/gmock.h>

#include <cstdlib>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/FileSystem.h"
#include "support/QuarrowProcess.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

class RerunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto source = SqliteConnection(dir.File("source.db"));
    source->Open();
    // Three columns, two, three: every change of width in both directions.
    source->ExecSQL("create table w (a integer, b integer, c integer)");
    source->ExecSQL("create table n (x integer, y integer)");
    source->ExecSQL("create table v (a integer, b text, c integer)");
    for (int i = 1; i <= 5; ++i) {
      const std::string k = std::to_string(i);
      source->ExecSQL("insert into w values (" + k + ", " + k + "0, " + k + "00)");
      source->ExecSQL("insert into n values (" + k + ", -" + k + ")");
      source->ExecSQL("insert into v values (" + k + ", 'v" + k + "', " + k + ")");
    }
    target = std::make_unique<TUniConnection>();
    target->ProviderName = "SQL Server";
    PointAtTestServer(*target, server);
    target->Open();
  }

  // Batches of two rows, so every table takes several batches over both of the bulk path's
  // connections; 0 writes one statement per row.
  void UseBatchRows(int rows) { WriteProductConfig("[DBImport]\nBulkBatchRows=" + std::to_string(rows) + "\n"); }

  std::string WriteSession(const std::string& name, const std::string& convertType, const std::string& keys) {
    const std::string path = dir.File(name);
    const size_t to = convertType.find("To");
    WriteBytes(path, "[Load]\r\nConvertType=" + convertType + "\r\nSourceType=" + convertType.substr(0, to) +
                         "\r\nDestType=" + convertType.substr(to + 2) + "\r\n" + keys + "ErrorsToAllow=0\r\n" +
                         LogonSections(dir.File("source.db"), server));
    return path;
  }

  std::string Count(const std::string& table) { return QueryRows(*target, "select count(*) from dbo." + table).at(0).at(0); }

  void DropTargets() {
    for (const char* t : {"w", "n", "v", "wd", "nq", "vs"}) target->ExecSQL(std::string("drop table if exists dbo.") + t);
  }

  std::string Log() { return TryReadFileBytes(dir.File("run.log")).value_or(""); }

  TempDir dir;
  TdsTestServer server;
  std::unique_ptr<TUniConnection> target;
};

TEST_F(RerunTest, EverySessionKindRunsAgainIntoTheTablesOfItsFirstRun) {
  struct Case {
    const char* name;
    int batchRows;
    const char* parallel;
  } cases[] = {
      {"bulk path, one table at a time", 2, "parallel=1"},
      {"bulk path, two tables at once", 2, "parallel=2"},
      {"row path, one table at a time", 0, "parallel=1"},
      {"row path, two tables at once", 0, "parallel=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseBatchRows(c.batchRows);
    DropTargets();
    // The tables session creates its tables on the first run and replaces their rows on the next.
    const std::string tables =
        WriteSession("tables.ula", "TableSetToTableSet",
                     "SourceSchema=main\r\nSelectedItems=w,n,v\r\nDestSchema=dbo\r\n"
                     "TableMaps=-1;w;w|-1;n;n|-1;v;v\r\nLoadType=Replace\r\n");
    // The one-table kinds in a workspace, appending into tables made beforehand.
    target->ExecSQL("create table dbo.wd (a int, b int, c int)");
    target->ExecSQL("create table dbo.nq (x int, y int)");
    target->ExecSQL("create table dbo.vs (a int, b nvarchar(10), c int)");
    const std::string one = WriteSession("w.uld", "TableToTable",
                                         "SourceSchema=main\r\nSourceTable=w\r\nDestSchema=dbo\r\nDestTable=wd\r\n"
                                         "LoadType=0\r\n");
    const std::string query = WriteSession("n.ulq", "QueryToTable",
                                           "Sql=select x, y from n\r\nDestSchema=dbo\r\nDestTable=nq\r\nLoadType=0\r\n");
    const std::string similar = WriteSession("v.uls", "TableSetToTable",
                                             "SourceSchema=main\r\nSelectedItems=v,w\r\nDestSchema=dbo\r\nDestTable=vs\r\n"
                                             "LoadType=0\r\n");
    WriteBytes(dir.File("nightly.txt"), one + "\n" + query + "\n" + similar + "\n");

    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      std::remove(dir.File("run.log").c_str());
      ProcessResult r = RunQuarrow(dir, {"session=" + tables, "logfile=run.log", c.parallel});
      EXPECT_EQ(r.exitCode, 0) << r.err << Log();
      EXPECT_THAT(Log(), ::testing::HasSubstr("] Succeeded 3 tables\n"));
      for (const char* t : {"w", "n", "v"}) EXPECT_EQ(Count(t), "5") << t;

      std::remove(dir.File("run.log").c_str());
      // A workspace logs on from the command line.
      r = RunQuarrow(dir, {"workspace=" + dir.File("nightly.txt"), "logfile=run.log", c.parallel,
                           "sqlite_database=" + dir.File("source.db"), "mssql_server=127.0.0.1",
                           "mssql_port=" + std::to_string(server.Port()), "mssql_username=sa",
                           std::string("mssql_password=") + TdsTestServer::kPassword, "mssql_auth=server",
                           "mssql_database=master"});
      EXPECT_EQ(r.exitCode, 0) << r.err << Log();
      const std::string appended = std::to_string(5 * run);
      EXPECT_EQ(Count("wd"), appended);
      EXPECT_EQ(Count("nq"), appended);
      EXPECT_EQ(Count("vs"), std::to_string(10 * run));
    }
    TUniQuery q(target.get());
    q.SQL = "select sum(a), sum(b), sum(c) from dbo.w";
    q.Open();
    EXPECT_EQ(std::string(q.AsString(0)) + " " + std::string(q.AsString(1)) + " " + std::string(q.AsString(2)),
              "15 150 1500");
  }
}

}  // namespace
}  // namespace quarrow::test
