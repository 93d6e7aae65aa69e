// Unattended runs whose target is reached through an SSH tunnel (a private sshd in front of the
// TDS test server): a run of two tables at once on the bulk path lands what the same run lands
// without the tunnel, with every target connection carried by the tunnel; the command-line keys
// reach the target the same way; and a tunnel lost in the middle of a load fails the run at once.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "db/UMsSqlDBLogonOption.h"
#include "db/USqliteDBLogonOption.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/QuarrowProcess.h"
#include "support/SshTestServer.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

// Passed to posix_spawn so the spawned run inherits the test's environment, including the home
// folder where SetUp writes known_hosts.
extern char** environ;

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Protects the client key that SetUp creates, and is handed to each tunneled run; the first test
// checks that it never shows up in any log or output.
constexpr const char* kPassphrase = "tunnel key phrase";

class SSHTunnelRunTest : public ::testing::Test {
 protected:
  // The target connection is opened straight to the TDS server, never through the tunnel, so the
  // tests can create tables and count rows whatever state the tunnel is in. The known_hosts line
  // lets the run's SSH client accept the private sshd's host key.
  void SetUp() override {
    source = SqliteConnection(dir.File("source.db"));
    source->Open();
    target = std::make_unique<TUniConnection>();
    target->ProviderName = "SQL Server";
    PointAtTestServer(*target, tds);
    target->Open();
    ::mkdir((HomeFolder() + "/.ssh").c_str(), 0700);
    // Replaces known_hosts outright with the one line for this test's sshd.
    WriteBytes(HomeFolder() + "/.ssh/known_hosts", sshd.KnownHostsLine() + "\n");
    keyFile = sshd.AddClientKey("id", kPassphrase);
  }
  // Removes known_hosts and the product config file, so that a later test in the same home folder
  // sees neither of them.
  void TearDown() override {
    std::remove((HomeFolder() + "/.ssh/known_hosts").c_str());
    std::remove(ConfigFile().c_str());
  }

  // The product settings file that TearDown deletes after each test.
  static std::string ConfigFile() { return AppDataFolder("Quarrow") + "config.ini"; }

  // A session file of `load` keys with the logon sections; the target through the tunnel or not.
  std::string Session(const std::string& name, const std::string& load, bool tunnel) {
    const std::string path = dir.File(name);
    // The caller's keys follow the section header unchanged, so each key must end in \r\n.
    WriteBytes(path, "[Load]\r\n" + load);
    TSqliteDBLogonOption sourceOption;
    sourceOption.Database = dir.File("source.db");
    sourceOption.SaveToIni(path, "SourceDB");
    TMsSqlDBLogonOption targetOption;
    targetOption.Server = "127.0.0.1";
    targetOption.Port = std::to_string(tds.Port());
    targetOption.Database = "master";
    targetOption.Username = TdsTestServer::kUser;
    targetOption.Password = TdsTestServer::kPassword;
    targetOption.Authentication = std::string(kSqlServerAuthentication);
    // Server and Port stay at the TDS server's address in both cases. With the tunnel on, sshd
    // forwards the connection to that address.
    if (tunnel) {
      targetOption.UseSSH = true;
      targetOption.SSHOption->SSHHost = "127.0.0.1";
      targetOption.SSHOption->SSHPort = sshd.Port();
      targetOption.SSHOption->SSHUserName = SshTestServer::CurrentUser();
      targetOption.SSHOption->SSHKeyFile = keyFile;
      targetOption.SSHOption->SSHPassphrase = kPassphrase;
    }
    targetOption.SaveToIni(path, "TargetDB");
    return path;
  }

  // Goes over the fixture's direct connection, so it works even after the tunnel has been killed.
  Rows TargetRows(const std::string& sql) { return QueryRows(*target, sql); }
  // Logins the target has taken so far (its session ids count up from one login to the next).
  int TargetLogins() {
    // The probe makes a login of its own, so @@SPID reports every login so far, the probe's
    // included. Example: loginsBefore is 5, the run logs in 4 times (6 to 9), and the next probe
    // reads 10, so 10 - 5 - 1 gives 4.
    TUniConnection probe;
    // Copies the direct connection's settings, so the probe itself never goes through the tunnel.
    probe.AssignSettings(*target);
    probe.Open();
    TUniQuery q(&probe);
    q.SQL = "select @@SPID";
    q.Open();
    return std::stoi(std::string(q.AsString(0)));
  }

  // Declared first, so it is destroyed last, after both servers are done with its files.
  TempDir dir;
  TdsTestServer tds;
  SshTestServer sshd;
  std::unique_ptr<TUniConnection> source;
  std::unique_ptr<TUniConnection> target;
  std::string keyFile;
};

TEST_F(SSHTunnelRunTest, TwoTablesAtOnceOnTheBulkPathLandAsWithoutTheTunnelAndEveryConnectionUsesIt) {
  // Each table gets 2000 rows. Every seventh name is null, the names hold non-ASCII text, and the
  // blobs run from 0 to 39 bytes long. The source is filled once, so both runs copy identical rows
  // even though the blobs are random.
  for (const char* t : {"t1", "t2"}) {
    source->ExecSQL(std::string("create table ") + t + " (id integer primary key, name text, born text, photo blob)");
    source->ExecSQL(std::string("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                                "insert into ") + t +
                    " select i, case when i % 7 = 0 then null else 'Zoë 東京 ' || i end, "
                    "printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1), randomblob(i % 40) from n");
  }
  // Small batches: each table goes out in several, over both bulk connections of its lane.
  WriteProductConfig("[DBImport]\nBulkBatchRows=300\n");
  // Both runs share these keys, so the only difference between them is the tunnel.
  const std::string load = "ConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
                           "SourceStoreType=\r\nSourceSchema=main\r\nSelectedItems=t1,t2\r\nDestSchema=dbo\r\n"
                           "TableMaps=-1;t1;t1|-1;t2;t2\r\nLoadType=0\r\nErrorsToAllow=0\r\n";
  // The table name comes first and the rows are ordered by table and then id, so the two results
  // can be compared row by row: 2 × 2000 = 4000 rows.
  const std::string landed = "select 't1', * from dbo.t1 union all select 't2', * from dbo.t2 order by 1, 2";
  // Drops and recreates both target tables, so each run starts from empty tables.
  auto makeTargets = [&] {
    for (const char* t : {"t1", "t2"}) {
      target->ExecSQL(std::string("if object_id('dbo.") + t + "') is not null drop table dbo." + t);
      target->ExecSQL(std::string("create table dbo.") + t +
                      " (id int primary key, name nvarchar(40), born date, photo varbinary(64))");
    }
  };

  makeTargets();
  // The baseline run, with no tunnel, using the same parallel=2.
  ProcessResult direct = RunQuarrow(dir, {"session=" + Session("direct.ula", load, false), "parallel=2",
                                          "logfile=" + dir.File("direct.log")});
  ASSERT_EQ(direct.exitCode, 0) << direct.err << ReadBytes(dir.File("direct.log"));
  const Rows withoutTunnel = TargetRows(landed);
  ASSERT_EQ(withoutTunnel.size(), 4000u);

  makeTargets();
  // Taken after makeTargets, which uses the existing connection and so adds no login.
  const int loginsBefore = TargetLogins();
  const int forwardingsBefore = sshd.ForwardingsOpened();
  ProcessResult tunneled = RunQuarrow(dir, {"session=" + Session("tunnel.ula", load, true), "parallel=2",
                                            "logfile=" + dir.File("tunnel.log")});
  const std::string log = ReadBytes(dir.File("tunnel.log"));
  ASSERT_EQ(tunneled.exitCode, 0) << tunneled.err << log;
  // The final - 1 removes the login of this second probe.
  const int logins = TargetLogins() - loginsBefore - 1;
  const int forwardings = sshd.ForwardingsOpened() - forwardingsBefore;
  // The tunneled run must land exactly the rows the direct run landed.
  EXPECT_EQ(TargetRows(landed), withoutTunnel);
  // Both lanes' logons and their second bulk connections, and none of them around the tunnel (the
  // one forwarding more is the check at connect that the server is reachable).
  EXPECT_GE(logins, 4);
  // Every login of the run goes through a forwarding, plus one more. Example: 4 logins mean 5
  // forwardings.
  EXPECT_EQ(forwardings, logins + 1);
  // The passphrase must not leak into the run log, stdout, stderr or the sshd log.
  for (const std::string& text : {log, tunneled.out, tunneled.err, sshd.Log()}) {
    EXPECT_THAT(text, Not(HasSubstr(kPassphrase)));
  }
}

TEST_F(SSHTunnelRunTest, CommandLineKeysReachTheTargetThroughTheTunnel) {
  source->ExecSQL("create table people (id integer primary key, name text)");
  source->ExecSQL("insert into people values (1, 'Ann'), (2, 'Bo')");
  target->ExecSQL("create table dbo.people (id int, name nvarchar(20))");
  // This session file holds no logon sections, so the source, the target and the tunnel all come
  // from the command-line keys.
  const std::string session = dir.File("people.uld");
  WriteBytes(session, "[Load]\r\nConvertType=TableToTable\r\nSourceTable=people\r\nDestSchema=dbo\r\n"
                      "DestTable=people\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
  const int forwardingsBefore = sshd.ForwardingsOpened();
  ProcessResult run = RunQuarrow(
      dir, {"session=" + session, "logfile=" + dir.File("run.log"), "sqlite_database=" + dir.File("source.db"),
            "mssql_server=127.0.0.1", "mssql_port=" + std::to_string(tds.Port()), "mssql_username=sa",
            std::string("mssql_password=") + TdsTestServer::kPassword, "mssql_auth=server", "mssql_database=master",
            "mssql_ssh_host=127.0.0.1", "mssql_ssh_port=" + std::to_string(sshd.Port()),
            "mssql_ssh_user=" + SshTestServer::CurrentUser(), "mssql_ssh_keyfile=" + keyFile,
            std::string("mssql_ssh_passphrase=") + kPassphrase});
  ASSERT_EQ(run.exitCode, 0) << run.err << ReadBytes(dir.File("run.log"));
  EXPECT_EQ(TargetRows("select id, name from dbo.people order by id"), (Rows{{"1", "Ann"}, {"2", "Bo"}}));
  // At least two forwardings: the reachability check at connect and the load's own logon.
  EXPECT_GE(sshd.ForwardingsOpened() - forwardingsBefore, 2);
  EXPECT_THAT(RunQuarrow(dir, {"--help"}).out, HasSubstr("mssql_ssh_host=HOST"));
}

TEST_F(SSHTunnelRunTest, TunnelLostInTheMiddleOfALoadFailsTheRunAtOnce) {
  // Large enough that the load is still going when the tunnel is killed.
  constexpr int kRows = 300000;
  source->ExecSQL("create table big (id integer, v text)");
  source->ExecSQL("with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(kRows) +
                  ") insert into big select i, 'row ' || i from n");
  target->ExecSQL("create table dbo.big (id int, v nvarchar(20))");
  const std::string session =
      Session("big.uld",
              "ConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceSchema=main\r\n"
              "SourceTable=big\r\nDestSchema=dbo\r\nDestTable=big\r\nLoadType=0\r\nErrorsToAllow=0\r\n",
              true);
  // Spawned directly instead of through RunQuarrow, so the test can act while the run is still
  // going. stdout and stderr are sent to files in the test folder.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, dir.File("stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir.File("stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args{QUARROW_BINARY, "session=" + session, "logfile=" + dir.File("run.log")};
  std::vector<char*> argv;
  // The pointers stay valid only as long as args is alive and unchanged.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, QUARROW_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto stored = [&] { return std::stoll(TargetRows("select count(*) from dbo.big")[0][0]); };
  // Polls for up to 1200 × 50 ms = 60 s until the first rows are stored. The count goes over the
  // direct connection.
  for (int i = 0; i < 1200 && stored() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A count above zero shows that the tunnel was carrying live connections when it was cut.
  ASSERT_GT(sshd.KillConnections(), 0);
  // However the run goes on, it ends; a minute is far beyond any wait of its own.
  int status = 0;
  bool ended = false;
  // Polls with WNOHANG for up to 60 s, so a hung run cannot hang the test.
  for (int i = 0; i < 1200 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A run that never ended is killed and reaped, so it does not outlive the test.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the run hung after the tunnel was lost";
  // The run must exit with status 1, not die from a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  // Fewer rows than the source holds shows that the run stopped in the middle of the load.
  EXPECT_LT(stored(), kRows);
  const std::string log = ReadBytes(dir.File("run.log"));
  const std::string err = ReadBytes(dir.File("stderr.txt"));
  // The loss is told where the run is read, ahead of the failure it causes.
  const std::string lost = "SSH tunnel 127.0.0.1:";
  for (const std::string& text : {log, err}) {
    EXPECT_THAT(text, HasSubstr(lost));
    EXPECT_LT(text.find(lost), text.find("The connection to the target failed")) << text;
  }
  // The log also has to record the failed conversion.
  EXPECT_THAT(log, HasSubstr("Convert Failed")) << log;
}

}  // namespace
}  // namespace quarrow::test
