// How an unattended run ends when it is told to stop or the server stops answering: a signal
// stops it at a record boundary with the stored rows counted, a second signal ends it at once, a
// closed standard error does not kill it, and a statement time-out fails it instead of hanging.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "support/QuarrowProcess.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

extern char** environ;

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto source = SqliteConnection(dir.File("source.db"));
    source->Open();
    source->ExecSQL("create table big (id integer, v text)");
    source->ExecSQL("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                    "insert into big select i, 'row ' || i from n");
    target = std::make_unique<TUniConnection>();
    target->ProviderName = "SQL Server";
    PointAtTestServer(*target, server);
    target->Open();
    target->ExecSQL("create table dbo.big (id int, v nvarchar(20))");
  }

  std::string Session(const std::string& extraKeys = "", const std::string& loadType = "0") {
    const std::string path = dir.File("big.uld");
    WriteBytes(path, "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceSchema=main\r\n"
                     "SourceTable=big\r\nDestSchema=dbo\r\nDestTable=big\r\nLoadType=" + loadType + "\r\nErrorsToAllow=0\r\n" +
                         extraKeys + LogonSections(dir.File("source.db"), server));
    return path;
  }

  // Starts quarrow without waiting for it; its output goes to files in the test's folder.
  pid_t Start(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dir.File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{QUARROW_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, QUARROW_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  static int WaitForExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  long long StoredRows() { return std::stoll(QueryRows(*target, "select count(*) from dbo.big").at(0).at(0)); }

  // Waits until the load has stored rows but is far from done.
  // Another session's open transaction holding a row of dbo.big: a load of the table waits.
  std::unique_ptr<TUniConnection> HoldTheTable() {
    auto blocker = std::make_unique<TUniConnection>();
    blocker->ProviderName = "SQL Server";
    PointAtTestServer(*blocker, server);
    blocker->Open();
    blocker->StartTransaction();
    blocker->ExecSQL("insert into dbo.big values (0, 'held')");
    return blocker;
  }
  // The run has started converting and, the table being held, waits in its first statement.
  void WaitUntilWaitingForTheTable() {
    for (int i = 0; i < 600 && Log().find("Start Convert") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  void WaitUntilLoading() {
    for (int i = 0; i < 600 && StoredRows() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::string Log() { return TryReadFileBytes(dir.File("run.log")).value_or(""); }

  TempDir dir;
  TdsTestServer server;
  std::unique_ptr<TUniConnection> target;
};

TEST_F(StopTest, ASignalStopsTheRunWithTheStoredRowsCounted) {
  struct Case {
    int signal;
    int exitStatus;
    const char* name;
  } cases[] = {{SIGTERM, 143, "SIGTERM"}, {SIGINT, 130, "SIGINT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->ExecSQL("truncate table dbo.big");
    std::remove(dir.File("run.log").c_str());
    pid_t pid = Start({"session=" + Session(), "logfile=" + dir.File("run.log")});
    WaitUntilLoading();
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(WaitForExit(pid), c.exitStatus);
    const long long stored = StoredRows();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 300000) << "the run ended before the signal";
    const std::string line = std::string("Stopped by ") + c.name + ": big " + std::to_string(stored) + " rows stored";
    // The last line of the log and of standard error.
    const std::string log = Log();
    EXPECT_TRUE(log.size() > line.size() && log.compare(log.size() - line.size() - 1, line.size() + 1, line + "\n") == 0)
        << log;
    EXPECT_THAT(ReadBytes(dir.File("stderr.txt")), HasSubstr(line + "\n"));
  }
}

TEST_F(StopTest, ASecondSignalEndsTheProcessAtOnce) {
  // Another session holds the table, so the load waits in its first statement and the first
  // signal cannot end the run: only the second one can.
  std::unique_ptr<TUniConnection> blocker = HoldTheTable();
  // Replace empties the table first, before any row is read: the run waits there at once.
  pid_t pid = Start({"session=" + Session("", "1"), "logfile=" + dir.File("run.log")});
  WaitUntilWaitingForTheTable();
  ASSERT_EQ(kill(pid, SIGINT), 0);
  // Signals of one kind do not queue: the second must come after the first was taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForExit(pid), 130);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_THAT(Log(), Not(HasSubstr("Stopped by")));
  blocker->Rollback();
}

TEST_F(StopTest, ASignalRollsAnAtomicReplaceBack) {
  // Another session holds the table, so the load waits where its transaction begins; the signal
  // comes meanwhile, and once the table is free the load empties it and stops at its first
  // record. The emptying is undone: the table keeps its old rows, and the counts say none is new.
  struct Case {
    const char* name;
    const char* config;
  } cases[] = {{"row by row", "[DBImport]\nAtomicReplace=1\nBulkBatchRows=0\n"},
               {"bulk batches", "[DBImport]\nAtomicReplace=1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProductConfig(c.config);
    target->ExecSQL("truncate table dbo.big");
    target->ExecSQL("insert into dbo.big values (-1, 'old'), (-2, 'old')");
    std::remove(dir.File("run.log").c_str());
    std::unique_ptr<TUniConnection> blocker = HoldTheTable();
    pid_t pid = Start({"session=" + Session("", "1"), "logfile=" + dir.File("run.log")});
    WaitUntilWaitingForTheTable();
    ASSERT_EQ(kill(pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    blocker->Rollback();
    EXPECT_EQ(WaitForExit(pid), 130);
    EXPECT_EQ(QueryRows(*target, "select id, v from dbo.big order by id"), (Rows{{"-2", "old"}, {"-1", "old"}}));
    EXPECT_THAT(Log(), HasSubstr("Stopped by SIGINT: big 0 rows stored"));
  }
  WriteProductConfig("");
}

TEST_F(StopTest, AClosedStandardErrorDoesNotKillTheRun) {
  // A row that fails writes an error line to standard error, whose reader is gone by then.
  auto source = SqliteConnection(dir.File("source.db"));
  source->Open();
  source->ExecSQL("delete from big where id > 1000");
  source->ExecSQL("update big set v = 'far too long for the column' where id = 7");
  const std::string command = "cd " + ShellQuote(dir.Path()) + " && (" + ShellQuote(QUARROW_BINARY) + " " +
                              ShellQuote("session=" + Session("ErrorsToAllow=5\r\n")) +
                              " logfile=run.log 2>&1 >/dev/null; echo $? >status.txt) | true";
  ASSERT_EQ(std::system(("bash -c " + ShellQuote(command)).c_str()), 0);
  // Killed by SIGPIPE, the shell would see 141 and no row would be stored.
  EXPECT_EQ(Trim(ReadBytes(dir.File("status.txt"))), "1");
  EXPECT_EQ(StoredRows(), 999);
  EXPECT_THAT(Log(), HasSubstr("999 records"));
}

TEST_F(StopTest, AStatementThatTakesTooLongFailsTheRun) {
  // Another session holds the table: the load's statements wait for its lock, as on SQL Server.
  TUniConnection blocker;
  blocker.ProviderName = "SQL Server";
  PointAtTestServer(blocker, server);
  blocker.Open();
  blocker.StartTransaction();
  blocker.ExecSQL("insert into dbo.big values (0, 'held')");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string config;
  } cases[] = {
      {"on the command line", {"mssql_timeout=1"}, ""},
      {"in config.ini", {}, "[DBImport]\nQueryTimeout=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProductConfig(c.config);
    std::vector<std::string> args{"session=" + Session(), "logfile=run.log"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto start = std::chrono::steady_clock::now();
    ProcessResult r = RunQuarrow(dir, args);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("statement time-out"));
    EXPECT_LT(seconds.count(), 30) << "the run waited for the lock instead of giving up";
  }
  blocker.Rollback();
}

TEST_F(StopTest, ABadTimeOutIsRefusedBeforeAnythingRuns) {
  ProcessResult r = RunQuarrow(dir, {"session=" + Session(), "logfile=run.log", "mssql_timeout=soon"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("mssql_timeout=soon"));
  EXPECT_EQ(StoredRows(), 0);
}

}  // namespace
}  // namespace quarrow::test
