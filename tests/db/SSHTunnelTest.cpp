// Logons through an SSH tunnel to the TDS test server, with a private sshd as the SSH server: each
// way of authenticating, the refusals users meet (credentials, host keys, unreachable servers,
// silent servers), the choice of the local port, and a tunnel lost under an open connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/UClassRegistrations.h"
#include "base/ULog.h"
#include "db/UDBLogon.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/USqliteDBLogonOption.h"
#include "db/USSHConnection.h"
#include "db/UniQuery.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"
#include "platform/UniqueFd.h"
#include "support/SshTestServer.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace quarrow {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::SshTestServer;

constexpr const char* kLoginFailed = "Can not via ini login database master. At SSH connect: ";

std::string UserKnownHosts() { return HomeFolder() + "/.ssh/known_hosts"; }
std::string OwnKnownHosts() { return AppDataFolder("Quarrow") + "known_hosts"; }

void AppendLine(const std::string& file, const std::string& line) {
  ::mkdir((HomeFolder() + "/.ssh").c_str(), 0700);
  test::WriteBytes(file, TryReadFileBytes(file).value_or("") + line + "\n");
}

// The message of what `action` raised; empty when it raised nothing.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Whether something listens on 127.0.0.1:port.
bool Listening(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// A listening socket on 127.0.0.1 (port 0: any free one).
UniqueFd Listener(int port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 16) != 0) {
    return UniqueFd();
  }
  return fd;
}

int PortOf(const UniqueFd& fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

std::string Spid(TUniConnection& connection) {
  TUniQuery query(&connection);
  query.SQL = "select @@SPID";
  query.Open();
  return std::string(query.AsString(0));
}

// An ssh-agent of the test's own, holding the keys added to it, named by SSH_AUTH_SOCK while it lives.
class SshAgent {
 public:
  explicit SshAgent(const test::TempDir& dir) : socket_(dir.File("agent.sock")) {
    std::vector<std::string> args{"ssh-agent", "-D", "-a", socket_};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawnp(&pid_, "ssh-agent", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && !FileExists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::setenv("SSH_AUTH_SOCK", socket_.c_str(), 1);
  }
  ~SshAgent() {
    ::unsetenv("SSH_AUTH_SOCK");
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  void Add(const std::string& keyFile) {
    test::RunCommand("SSH_AUTH_SOCK=" + ShellQuote(socket_) + " ssh-add -q " + ShellQuote(keyFile));
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

class SSHTunnelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    ::unsetenv("SSH_AUTH_SOCK");
    Forget();
  }
  void TearDown() override { Forget(); }

  // No host key is trusted and no key lies in ~/.ssh (the home folder is the test process's own).
  static void Forget() {
    for (const std::string& file : {UserKnownHosts(), OwnKnownHosts(), HomeFolder() + "/.ssh/id_ed25519"}) {
      std::remove(file.c_str());
    }
  }
  void Trust() { AppendLine(UserKnownHosts(), sshd.KnownHostsLine()); }
  // A tunnel through the test sshd, logged on by a client key, to 127.0.0.1:`remotePort`.
  void KeyTunnelTo(TSSHConnection& tunnel, int remotePort) {
    tunnel.HostName = "127.0.0.1";
    tunnel.Port = sshd.Port();
    tunnel.AuthenticationKind = kSSHAuthPublicKey;
    tunnel.KeyFile = sshd.AddClientKey("id");
    tunnel.RemoteHost = "127.0.0.1";
    tunnel.RemotePort = remotePort;
  }

  // The test server as SQL Server, reached through sshd as the user running the tests.
  std::unique_ptr<TMsSqlDBLogonOption> Target() {
    auto option = std::make_unique<TMsSqlDBLogonOption>();
    option->Server = "127.0.0.1";
    option->Port = std::to_string(tds.Port());
    option->Database = "master";
    option->Username = test::TdsTestServer::kUser;
    option->Password = test::TdsTestServer::kPassword;
    option->Authentication = std::string(kSqlServerAuthentication);
    option->UseSSH = true;
    option->SSHOption->SSHHost = "127.0.0.1";
    option->SSHOption->SSHPort = sshd.Port();
    option->SSHOption->SSHUserName = SshTestServer::CurrentUser();
    return option;
  }
  std::string Session(TMsSqlDBLogonOption& option) {
    const std::string file = dir.File("s.uld");
    std::remove(file.c_str());
    option.SaveToIni(file, "TargetDB");
    return file;
  }

  test::TempDir dir;
  test::TdsTestServer tds;
  SshTestServer sshd;
};

TEST_F(SSHTunnelTest, EveryWayOfAuthenticatingLogsOnThroughTheTunnel) {
  const std::string plainKey = sshd.AddClientKey("id_plain");
  const std::string lockedKey = sshd.AddClientKey("id_locked", "pass phrase 1");
  const std::string agentKey = sshd.AddClientKey("id_agent");
  const std::string defaultKey = sshd.AddClientKey("id_default", "default phrase");
  struct Case {
    const char* name;
    std::string keyFile;
    std::string passphrase;
    std::function<void()> prepare;
  };
  std::unique_ptr<SshAgent> agent;
  const std::vector<Case> cases{
      {"key file", plainKey, "", {}},
      {"key file with passphrase", lockedKey, "pass phrase 1", {}},
      {"key in the SSH agent", "", "",
       [&] {
         agent = std::make_unique<SshAgent>(dir);
         agent->Add(agentKey);
       }},
      {"default key in ~/.ssh with passphrase", "", "default phrase",
       [&] {
         agent.reset();
         ::mkdir((HomeFolder() + "/.ssh").c_str(), 0700);
         test::WriteBytes(HomeFolder() + "/.ssh/id_ed25519", test::ReadBytes(defaultKey));
         ::chmod((HomeFolder() + "/.ssh/id_ed25519").c_str(), 0600);
       }},
  };
  Trust();
  int accepted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare) c.prepare();
    auto option = Target();
    option->SSHOption->SSHKeyFile = c.keyFile;
    option->SSHOption->SSHPassphrase = c.passphrase;
    TDBLogon logon("MsSql");
    ASSERT_TRUE(logon.LogonFromIni(Session(*option), "TargetDB"));
    TUniConnection& connection = logon.Connection();
    EXPECT_EQ(connection.Server, "127.0.0.1");
    EXPECT_EQ(connection.Port, logon.Tunnel().LocalPort);
    EXPECT_GE(connection.Port, TSSHConnection::kFirstLocalPort);
    EXPECT_FALSE(Spid(connection).empty());
    // The description and the option read back name the server behind the tunnel.
    EXPECT_EQ(logon.GetConnectionDescription(), "sa@127.0.0.1:" + std::to_string(tds.Port()) + ":master");
    TMsSqlDBLogonOption readBack;
    readBack.ReadFromConnections(connection, &logon.Tunnel());
    EXPECT_TRUE(readBack.UseSSH);
    EXPECT_EQ(readBack.Port, std::to_string(tds.Port()));
    EXPECT_EQ(readBack.SSHOption->SSHPort, sshd.Port());
    EXPECT_EQ(readBack.SSHOption->SSHKeyFile, c.keyFile);
    const std::string log = sshd.Log();
    int now = 0;
    for (size_t at = log.find("Accepted publickey for "); at != std::string::npos;
         at = log.find("Accepted publickey for ", at + 1)) {
      ++now;
    }
    EXPECT_EQ(now, ++accepted);
    const int localPort = connection.Port;
    logon.Logoff();
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_FALSE(logon.Tunnel().Connected());
    EXPECT_FALSE(Listening(localPort)) << "the tunnel closes with the logoff";
  }
}

TEST_F(SSHTunnelTest, PasswordLogsOnWhereThisMachineHasAUserForIt) {
  std::string user, password, why;
  if (!SshTestServer::PasswordUser(user, password, why)) GTEST_SKIP() << why;
  struct Case {
    const char* name;
    bool keyboardInteractive;
    std::string password;
    bool accepted;
  };
  const std::vector<Case> cases{{"password", false, password, true},
                                {"wrong password", false, password + "x", false},
                                {"password asked by keyboard-interactive questions", true, password, true},
                                {"wrong keyboard-interactive password", true, password + "x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshTestServer::Options options;
    options.passwordAuthentication = !c.keyboardInteractive;
    options.keyboardInteractive = c.keyboardInteractive;
    SshTestServer passwordServer(options);
    Forget();
    AppendLine(UserKnownHosts(), passwordServer.KnownHostsLine());
    auto option = Target();
    option->SSHOption->SSHPort = passwordServer.Port();
    option->SSHOption->SSHUserName = user;
    option->SSHOption->SSHPassword = c.password;
    TDBLogon logon("MsSql");
    const std::string error = ErrorOf([&] { logon.LogonFromIni(Session(*option), "TargetDB"); });
    if (c.accepted) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(logon.IsConnected());
    } else {
      EXPECT_EQ(error, kLoginFailed + ("SSH server 127.0.0.1:" + std::to_string(passwordServer.Port()) +
                                       " did not accept the password for user " + user + "."));
    }
  }
}

TEST_F(SSHTunnelTest, RefusalsFailTheLogonWithTheirReason) {
  const std::string locked = sshd.AddClientKey("id_locked", "right phrase");
  const std::string stranger = sshd.MakeStrangerKey("id_stranger");
  const std::string user = SshTestServer::CurrentUser();
  const std::string server = "SSH server 127.0.0.1:" + std::to_string(sshd.Port());
  UniqueFd closed = Listener(0);
  const int closedPort = PortOf(closed);
  closed.Reset();  // nothing listens there now
  struct Case {
    const char* name;
    std::function<void(TMsSqlDBLogonOption&)> change;
    std::string error;  // after "... At SSH connect: "
  };
  const std::vector<Case> cases{
      {"key the server does not know", [&](auto& o) { o.SSHOption->SSHKeyFile = stranger; },
       server + " did not accept the key in \"" + stranger + "\" for user " + user + "."},
      {"wrong user", [&](auto& o) {
         o.SSHOption->SSHKeyFile = locked;
         o.SSHOption->SSHPassphrase = "right phrase";
         o.SSHOption->SSHUserName = "no-such-quarrow-user";
       },
       server + " did not accept the key in \"" + locked + "\" for user no-such-quarrow-user."},
      {"wrong passphrase", [&](auto& o) {
         o.SSHOption->SSHKeyFile = locked;
         o.SSHOption->SSHPassphrase = "wrong phrase";
       },
       "The SSH key file \"" + locked + "\" can not be opened: wrong passphrase, or it holds no private key."},
      {"no passphrase", [&](auto& o) { o.SSHOption->SSHKeyFile = locked; },
       "The SSH key file \"" + locked + "\" can not be opened: it needs a passphrase, or it holds no private key."},
      {"missing key file", [&](auto& o) { o.SSHOption->SSHKeyFile = dir.File("missing"); },
       "The SSH key file \"" + dir.File("missing") + "\" does not exist or can not be read."},
      {"no key and no password", [](auto&) {},
       server + " did not accept any key of the SSH agent or of ~/.ssh for user " + user + "."},
      {"database server the SSH server can not reach", [&](auto& o) {
         o.SSHOption->SSHKeyFile = locked;
         o.SSHOption->SSHPassphrase = "right phrase";
         o.Port = std::to_string(closedPort);
       },
       server + " can not reach 127.0.0.1:" + std::to_string(closedPort) + ": "},
      {"no SSH server", [&](auto& o) { o.SSHOption->SSHPort = closedPort; },
       "Can not connect to SSH server 127.0.0.1:" + std::to_string(closedPort) + ": "},
      {"no SSH host", [&](auto& o) { o.SSHOption->SSHHost = ""; }, "No SSH host is given."},
  };
  Trust();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto option = Target();
    c.change(*option);
    TDBLogon logon("MsSql");
    const std::string error = ErrorOf([&] { logon.LogonFromIni(Session(*option), "TargetDB"); });
    EXPECT_THAT(error, StartsWith(kLoginFailed + c.error));
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_FALSE(logon.Tunnel().Connected());
  }
}

TEST_F(SSHTunnelTest, UnknownHostKeyIsRefusedWithItsFingerprintUntilTheUserAddsIt) {
  auto option = Target();
  option->SSHOption->SSHKeyFile = sshd.AddClientKey("id");
  const std::string session = Session(*option);
  TDBLogon logon("MsSql");
  const std::string port = std::to_string(sshd.Port());
  const std::string error = ErrorOf([&] { logon.LogonFromIni(session, "TargetDB"); });
  EXPECT_EQ(error, kLoginFailed + ("The authenticity of SSH server 127.0.0.1:" + port +
                                   " can not be verified: no known_hosts file holds its ssh-ed25519 key " +
                                   sshd.Fingerprint() + " (looked in " + UserKnownHosts() + " and " +
                                   OwnKnownHosts() +
                                   "). If that is the server's fingerprint, accept the key by connecting once with "
                                   "\"ssh -p " + port + " 127.0.0.1\", or add it with \"ssh-keyscan -p " + port +
                                   " 127.0.0.1 >> ~/.ssh/known_hosts\", then log on again."));
  // Doing what the message says is enough.
  ::mkdir((HomeFolder() + "/.ssh").c_str(), 0700);
  test::RunCommand("HOME=" + ShellQuote(HomeFolder()) + " sh -c " +
                   ShellQuote("ssh-keyscan -p " + port + " 127.0.0.1 2>/dev/null >> ~/.ssh/known_hosts"));
  EXPECT_EQ(ErrorOf([&] { logon.LogonFromIni(session, "TargetDB"); }), "");
  EXPECT_TRUE(logon.IsConnected());
}

TEST_F(SSHTunnelTest, ChangedHostKeyIsAlwaysRefused) {
  auto option = Target();
  option->SSHOption->SSHKeyFile = sshd.AddClientKey("id");
  const std::string session = Session(*option);
  // Another server's key kept under this server's name.
  const std::string other = sshd.MakeStrangerKey("other_host_key");
  std::istringstream otherKey(test::ReadBytes(other + ".pub"));
  std::string type, base64;
  otherKey >> type >> base64;
  const std::string wrongLine = "[127.0.0.1]:" + std::to_string(sshd.Port()) + " " + type + " " + base64;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lines;  // file, line
    std::string changedIn;
  };
  const std::vector<Case> cases{
      {"in the user's file", {{UserKnownHosts(), wrongLine}}, UserKnownHosts()},
      {"in Quarrow's file", {{OwnKnownHosts(), wrongLine}}, OwnKnownHosts()},
      {"in one file while the other holds the key",
       {{UserKnownHosts(), wrongLine}, {OwnKnownHosts(), sshd.KnownHostsLine()}},
       UserKnownHosts()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Forget();
    for (const auto& [file, line] : c.lines) AppendLine(file, line);
    TDBLogon logon("MsSql");
    bool asked = false;
    logon.Tunnel().ConfirmHostKey = [&](const std::string&) { return asked = true; };
    const std::string error = ErrorOf([&] { logon.LogonFromIni(session, "TargetDB"); });
    EXPECT_EQ(error, kLoginFailed + ("The host key of SSH server 127.0.0.1:" + std::to_string(sshd.Port()) +
                                     " has changed: it now shows the ssh-ed25519 key " + sshd.Fingerprint() +
                                     ", unlike the key kept for it in " + c.changedIn +
                                     ". Someone may be intercepting the connection, so it is refused. If the "
                                     "server's key was changed on purpose, remove the old key with \"ssh-keygen -f " +
                                     c.changedIn + " -R '[127.0.0.1]:" + std::to_string(sshd.Port()) +
                                     "'\" and log on again."));
    EXPECT_FALSE(asked) << "a changed key is not offered for acceptance";
    EXPECT_FALSE(logon.IsConnected());
  }
}

TEST_F(SSHTunnelTest, KeyAcceptedInTheWindowIsKeptInQuarrowsOwnFile) {
  auto option = Target();
  option->SSHOption->SSHKeyFile = sshd.AddClientKey("id");
  const std::string session = Session(*option);
  std::vector<std::string> questions;
  bool answer = false;
  TDBLogon logon("MsSql");
  logon.Tunnel().ConfirmHostKey = [&](const std::string& question) {
    questions.push_back(question);
    return answer;
  };
  EXPECT_EQ(ErrorOf([&] { logon.LogonFromIni(session, "TargetDB"); }),
            kLoginFailed + ("The host key " + sshd.Fingerprint() + " of SSH server 127.0.0.1:" +
                            std::to_string(sshd.Port()) + " was not accepted."));
  EXPECT_FALSE(FileExists(OwnKnownHosts()));
  answer = true;
  EXPECT_TRUE(logon.LogonFromIni(session, "TargetDB"));
  const std::string question = "The authenticity of server can not be verified.\nFingerprint for the key received "
                               "from server: " + sshd.Fingerprint() +
                               ".\nKey length: 256 bits.\nAre you sure you want to continue connecting?";
  EXPECT_EQ(questions, std::vector<std::string>({question, question}));
  EXPECT_FALSE(FileExists(UserKnownHosts())) << "the user's own file is left alone";
  // Later logons, unattended ones too, know the key.
  TDBLogon unattended("MsSql");
  EXPECT_TRUE(unattended.LogonFromIni(session, "TargetDB"));
  EXPECT_EQ(questions.size(), 2u);
}

TEST_F(SSHTunnelTest, QuestionShowsTheKeyLengthOfEachKeyType) {
  struct Case {
    const char* type;
    int bits;
  } cases[] = {{"ed25519", 0}, {"ecdsa", 384}, {"rsa", 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SshTestServer::Options options;
    options.hostKeyType = c.type;
    options.hostKeyBits = c.bits;
    SshTestServer server(options);
    auto option = Target();
    option->SSHOption->SSHPort = server.Port();
    option->SSHOption->SSHKeyFile = server.AddClientKey("id");
    TDBLogon logon("MsSql");
    std::string question;
    logon.Tunnel().ConfirmHostKey = [&](const std::string& asked) {
      question = asked;
      return false;
    };
    ErrorOf([&] { logon.LogonFromIni(Session(*option), "TargetDB"); });
    EXPECT_THAT(question, HasSubstr(server.Fingerprint() + ".\nKey length: " +
                                    std::to_string(c.bits == 0 ? 256 : c.bits) + " bits.\n"));
  }
}

TEST_F(SSHTunnelTest, LocalPortMovesUpPastTakenPortsAndKeepsItsValue) {
  Trust();
  // Twenty free ports in a row, below the range the system hands out on its own.
  int base = 0;
  std::vector<UniqueFd> taken;
  for (int candidate = 21000; candidate < 30000 && base == 0; candidate += 97) {
    taken.clear();
    for (int p = candidate; p < candidate + 20; ++p) {
      UniqueFd fd = Listener(p);
      if (!fd) break;
      taken.push_back(std::move(fd));
    }
    if (taken.size() == 20) base = candidate;
  }
  ASSERT_NE(base, 0);
  TSSHConnection tunnel;
  KeyTunnelTo(tunnel, tds.Port());
  tunnel.LocalPort = base;
  EXPECT_EQ(ErrorOf([&] { tunnel.Connect(); }), "Can not use SSH tunneling: bing listen port error.");
  EXPECT_FALSE(tunnel.Connected());
  taken.erase(taken.begin() + 15, taken.end());  // base + 15 and up are free again
  tunnel.LocalPort = base;
  tunnel.Connect();
  EXPECT_EQ(tunnel.LocalPort, base + 15);
  EXPECT_TRUE(Listening(base + 15));
  tunnel.Disconnect();
  tunnel.Connect();
  EXPECT_EQ(tunnel.LocalPort, base + 15) << "the next connect starts at the port last used";
}

TEST_F(SSHTunnelTest, SilentSshServerFailsTheLogonAfterTheTimeOut) {
  UniqueFd silent = Listener(0);  // takes connections and never answers
  TSSHConnection tunnel;
  tunnel.HostName = "127.0.0.1";
  tunnel.Port = PortOf(silent);
  tunnel.RemoteHost = "127.0.0.1";
  tunnel.RemotePort = tds.Port();
  tunnel.TimeoutSeconds = 1;
  EXPECT_THAT(ErrorOf([&] { tunnel.Connect(); }),
              StartsWith("Can not connect to SSH server 127.0.0.1:" + std::to_string(PortOf(silent)) + ": "));
  EXPECT_FALSE(tunnel.Connected());
}

TEST_F(SSHTunnelTest, LostTunnelFailsItsConnectionsAndCheckConnectionOpensANewOne) {
  Trust();
  auto option = Target();
  option->SSHOption->SSHKeyFile = sshd.AddClientKey("id");
  TDBLogon logon("MsSql");
  ASSERT_TRUE(logon.LogonFromIni(Session(*option), "TargetDB"));
  TUniConnection second;
  second.AssignSettings(logon.Connection());
  second.Open();
  const std::string spid = Spid(logon.Connection());
  EXPECT_NE(Spid(second), spid) << "two connections at once through one tunnel";
  ASSERT_GT(sshd.KillConnections(), 0);
  for (auto* connection : {&logon.Connection(), &second}) {
    EXPECT_NE(ErrorOf([&] { Spid(*connection); }), "") << "a statement on a lost tunnel fails";
  }
  EXPECT_FALSE(logon.Tunnel().Connected());
  EXPECT_THAT(logon.Tunnel().Problem(), HasSubstr("ocket"));  // libssh's "Socket error: ..."
  EXPECT_TRUE(logon.CheckConnection());
  EXPECT_TRUE(logon.Tunnel().Connected());
  EXPECT_FALSE(Spid(logon.Connection()).empty());
}

TEST_F(SSHTunnelTest, LogonsWithoutAnSSHHostOrServerUseNoTunnel) {
  Trust();
  auto option = Target();
  option->SSHOption->SSHKeyFile = sshd.AddClientKey("id");
  TDBLogon logon("MsSql");
  ASSERT_TRUE(logon.LogonFromIni(Session(*option), "TargetDB"));
  ASSERT_TRUE(logon.Tunnel().Connected());
  // The command line names no SSH host: its logon goes straight to the server, and the tunnel of the
  // session file's logon is closed.
  EXPECT_TRUE(logon.LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(tds.Port())},
                                  {"mssql_database", "master"}, {"mssql_username", "sa"},
                                  {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}}));
  EXPECT_EQ(logon.Connection().Port, tds.Port());
  EXPECT_FALSE(logon.Tunnel().Connected());
  EXPECT_EQ(logon.GetConnectionDescription(), "sa@127.0.0.1:" + std::to_string(tds.Port()) + ":master");
  // A database file has no server to tunnel to; its SSH settings change nothing.
  TSqliteDBLogonOption sqlite;
  sqlite.Database = dir.File("source.db");
  test::WriteBytes(sqlite.Database, "");
  sqlite.UseSSH = true;
  sqlite.SSHOption->SSHHost = "127.0.0.1";
  sqlite.SSHOption->SSHPort = 1;
  const std::string file = dir.File("sqlite.uld");
  sqlite.SaveToIni(file, "SourceDB");
  TDBLogon source("Sqlite");
  EXPECT_TRUE(source.LogonFromIni(file, "SourceDB"));
  EXPECT_FALSE(source.Tunnel().Connected());
}

// A server that sends back every byte it gets, one thread per connection.
class EchoServer {
 public:
  EchoServer() : listener_(Listener(0)), thread_([this] { Serve(); }) {}
  ~EchoServer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
    for (auto& t : connections_) t.join();
  }
  int Port() const { return PortOf(listener_); }

 private:
  void Serve() {
    while (true) {
      const int fd = ::accept(listener_.get(), nullptr, nullptr);
      if (fd < 0) return;
      connections_.emplace_back([fd] {
        UniqueFd socket(fd);
        char buffer[16384];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
          for (ssize_t sent = 0; sent < n;) {
            const ssize_t w = ::send(fd, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0) return;
            sent += w;
          }
        }
      });
    }
  }
  UniqueFd listener_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

TEST_F(SSHTunnelTest, CarriesSeveralConnectionsAtOnceByteForByte) {
  Trust();
  EchoServer echo;
  TSSHConnection tunnel;
  KeyTunnelTo(tunnel, echo.Port());
  tunnel.Connect();
  // Each client writes and reads on two threads of its own, so the tunnel carries both directions
  // of several connections at the same time, with more data than any channel window holds.
  constexpr size_t kBytes = 3 * 1024 * 1024;
  constexpr int kClients = 4;
  std::vector<std::string> sent(kClients), received(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    sent[c].resize(kBytes);
    for (size_t i = 0; i < kBytes; ++i) sent[c][i] = static_cast<char>((i * 131 + static_cast<size_t>(c) * 7) % 251);
    clients.emplace_back([&, c] {
      UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(tunnel.LocalPort));
      if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
      std::thread writer([&] {
        for (size_t at = 0; at < kBytes;) {
          const ssize_t w = ::send(socket.get(), sent[c].data() + at, std::min<size_t>(kBytes - at, 100000), MSG_NOSIGNAL);
          if (w <= 0) break;
          at += static_cast<size_t>(w);
        }
        ::shutdown(socket.get(), SHUT_WR);
      });
      char buffer[65536];
      ssize_t n;
      while ((n = ::recv(socket.get(), buffer, sizeof buffer, 0)) > 0) received[c].append(buffer, static_cast<size_t>(n));
      writer.join();
    });
  }
  for (auto& t : clients) t.join();
  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(received[c].size(), kBytes);
    EXPECT_TRUE(received[c] == sent[c]) << "the bytes came back changed";
  }
  EXPECT_TRUE(tunnel.Connected());
  EXPECT_EQ(tunnel.Problem(), "");
  tunnel.Disconnect();
}


// Looks, when the loss line of a tunnel is logged, at how many of the given client connections are
// still open (nothing to read, no end seen).
class OpenAtLossLine : public TLogAppender {
 public:
  explicit OpenAtLossLine(const std::vector<UniqueFd>& clients) : clients_(clients) {}
  void Append(const std::string& text) override {
    if (text.find("SSH tunnel 127.0.0.1:") == std::string::npos) return;
    int open = 0;
    for (const UniqueFd& client : clients_) {
      char byte;
      if (::recv(client.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN) ++open;
    }
    openAtLine.store(open);
  }
  std::atomic<int> openAtLine{-1};  // -1: no loss line

 private:
  const std::vector<UniqueFd>& clients_;
};

TEST_F(SSHTunnelTest, LossIsLoggedBeforeTheConnectionsItEndsAreClosed) {
  Trust();
  EchoServer echo;
  TSSHConnection tunnel;
  KeyTunnelTo(tunnel, echo.Port());
  tunnel.Connect();
  constexpr int kClients = 4;
  std::vector<UniqueFd> clients;
  for (int c = 0; c < kClients; ++c) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(tunnel.LocalPort));
    char byte = 'x';
    ASSERT_EQ(::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(socket.get(), &byte, 1, MSG_NOSIGNAL), 1);
    ASSERT_EQ(::recv(socket.get(), &byte, 1, 0), 1) << "the echo came back through the tunnel";
    clients.push_back(std::move(socket));
  }
  OpenAtLossLine line(clients);
  struct Attached {
    explicit Attached(OpenAtLossLine& l) : line(l) { TLog::GetLogger("cmdline").AddAppender(&line); }
    ~Attached() { TLog::GetLogger("cmdline").RemoveAppender(&line); }
    OpenAtLossLine& line;
  } attached(line);
  ASSERT_GT(sshd.KillConnections(), 0);
  for (const UniqueFd& client : clients) {
    char byte;
    EXPECT_LE(::recv(client.get(), &byte, 1, 0), 0) << "a connection of a lost tunnel ends";
    // Whoever sees the end finds the tunnel lost and its reason there.
    EXPECT_FALSE(tunnel.Connected());
    EXPECT_THAT(tunnel.Problem(), HasSubstr("ocket"));  // libssh's "Socket error: ..."
  }
  // The run's log tells of the loss ahead of the failures of the connections it served.
  EXPECT_EQ(line.openAtLine.load(), kClients);
}

}  // namespace
}  // namespace quarrow
