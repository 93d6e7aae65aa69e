/*
 * Fixture for tests that run the command-line program as a child process. SetUp fills a SQLite
 * source with three rows in people and creates an empty dbo.people on the TDS test server. The
 * helpers then supply the logon settings for both sides, write a session file, and read back the
 * target's row count and the run log.
 */
#pragma once
// A source database with a small table, the TDS test server with its empty counterpart, and the
// quarrow binary run against them from a folder of the test's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/FileSystem.h"
#include "support/QuarrowProcess.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {

class CommandLineTest : public ::testing::Test {
 protected:
  // Every test starts with 3 source rows and 0 target rows, so a full load should make TargetCount
  // return "3".
  void SetUp() override {
    source = SqliteConnection(dir.File("source.db"));
    source->Open();
    source->ExecSQL("create table people (id integer primary key, name text)");
    source->ExecSQL("insert into people values (1, 'Ann'), (2, 'Bo'), (3, 'Cy')");
    target = std::make_unique<TUniConnection>();
    target->ProviderName = "SQL Server";
    PointAtTestServer(*target, server);
    target->Open();
    target->ExecSQL("create table dbo.people (id int, name nvarchar(20))");
  }

  // Runs the program inside dir, so relative paths such as run.log resolve inside the test's
  // folder.
  ProcessResult Quarrow(const std::vector<std::string>& args) { return RunQuarrow(dir, args); }

  std::string LogonSections(const std::string& password = TdsTestServer::kPassword) const {
    return test::LogonSections(dir.File("source.db"), server, password);
  }
  // The same logon as LogonSections, given as key=value arguments instead of session sections.
  std::vector<std::string> LogonKeys() const {
    return {"sqlite_database=" + dir.File("source.db"), "mssql_server=127.0.0.1",
            "mssql_port=" + std::to_string(server.Port()), "mssql_username=sa",
            std::string("mssql_password=") + TdsTestServer::kPassword, "mssql_auth=SERVER", "mssql_database=master"};
  }
  std::string Session(const std::string& name, const std::string& extra = "") {
    std::string path = dir.File(name);
    // The extra text goes after the [Load] section, so a caller can pass LogonSections() or
    // further keys.
    WriteBytes(path, "[Load]\r\nConvertType=TableToTable\r\nSourceTable=people\r\nDestSchema=dbo\r\nDestTable=people\r\n"
                     "LoadType=0\r\nErrorsToAllow=0\r\n" + extra);
    return path;
  }
  std::string TargetCount() {
    TUniQuery q(target.get());
    q.SQL = "select count(*) from dbo.people";
    q.Open();
    return std::string(q.AsString(0));
  }
  // Returns "" when the run wrote no log.
  std::string Log() { return TryReadFileBytes(dir.File("run.log")).value_or(""); }

  // Members are destroyed in reverse order, so the connections go before the server, and the
  // server before the folder.
  TempDir dir;
  TdsTestServer server;
  std::unique_ptr<TUniConnection> source;
  std::unique_ptr<TUniConnection> target;
};

}  // namespace quarrow::test
