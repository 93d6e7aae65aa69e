/*
 * Starts a private sshd on loopback from a temporary folder, with its own host key,
 * authorized_keys and config, for tests that connect over SSH. Start tries up to five free ports
 * and waits until sshd's log reports that it is listening. The log that sshd writes to stderr also
 * feeds Log and ForwardingsOpened. Key helpers add trusted or untrusted client keys.
 * KillConnections ends every descendant of the listener, and Stop calls it before ending the
 * listener itself.
 */
#include "support/SshTestServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "platform/UniqueFd.h"

// Passed to posix_spawn, so sshd inherits this process's environment.
extern char** environ;

namespace quarrow::test {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kPasswordUser = "quarrow-ssh-test";
constexpr const char* kPasswordUserPassword = "Quarrow-SSH-Test-1";

// Binds port 0 on loopback so the kernel chooses a port, then reads that port back. The socket
// closes on return, so another process can take the port before sshd binds it. Start retries for
// that reason.
int FreePort() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no free port");
  }
  return ntohs(address.sin_port);
}

// Parent of every process, from /proc.
std::map<pid_t, pid_t> ParentsOfAll() {
  std::map<pid_t, pid_t> parents;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return parents;
  while (dirent* entry = ::readdir(proc)) {
    // Entries that are not numbers, such as "self", give 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t close = text.rfind(')');
    // A process that ended between readdir and the open leaves an empty text, which is skipped.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    parents[pid] = parent;
  }
  ::closedir(proc);
  return parents;
}

}  // namespace

// Captures stdout and stderr together in a file whose folder is removed on return. Throws with
// that text on a non-zero exit or a signal.
std::string RunCommand(const std::string& commandLine) {
  TempDir dir;
  const std::string out = dir.File("out.txt");
  const int status = std::system((commandLine + " >" + ShellQuote(out) + " 2>&1").c_str());
  std::string text = ReadBytes(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(commandLine + " failed: " + text);
  return text;
}

std::string SshTestServer::CurrentUser() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

// Fills user and password from the environment or the defaults even when it returns false. A false
// result comes with its reason in why.
bool SshTestServer::PasswordUser(std::string& user, std::string& password, std::string& why) {
  const char* name = std::getenv("QUARROW_SSH_TEST_USER");
  const char* secret = std::getenv("QUARROW_SSH_TEST_PASSWORD");
  user = name != nullptr ? name : kPasswordUser;
  password = secret != nullptr ? secret : kPasswordUserPassword;
  if (::geteuid() != 0) {
    why = "sshd checks passwords only when it runs as root, and these tests do not";
    return false;
  }
  if (::getpwnam(user.c_str()) == nullptr) {
    why = "there is no local user " + user + " to log on with a password (scripts/ssh-test-user.sh creates it)";
    return false;
  }
  return true;
}

SshTestServer::SshTestServer() : SshTestServer(Options{}) {}

SshTestServer::SshTestServer(const Options& options) { Start(options); }

SshTestServer::~SshTestServer() { Stop(); }

// The host key is made once. Each of up to five attempts gets a new port, config and sshd process.
// A run ends as soon as the listening line appears.
void SshTestServer::Start(const Options& options) {
  if (::access(kSshd, X_OK) != 0) {
    throw std::runtime_error(std::string(kSshd) + " is missing: install openssh-server (scripts/install-deps.sh)");
  }
  // A root sshd needs its privilege-separation folder, which the ssh service creates at its start.
  if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
  std::string keygen = "ssh-keygen -q -N '' -t " + options.hostKeyType;
  if (options.hostKeyBits > 0) keygen += " -b " + std::to_string(options.hostKeyBits);
  RunCommand(keygen + " -f " + ShellQuote(dir_.File("host_key")));
  // Starts empty, so only keys added through AddClientKey are accepted.
  WriteBytes(dir_.File("authorized_keys"), "");
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreePort();
    // PidFile none and StrictModes no let sshd run from the temporary folder. UsePAM follows
    // keyboardInteractive.
    WriteBytes(dir_.File("sshd_config"),
               "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) + "\nHostKey " + dir_.File("host_key") +
                   "\nPidFile none\nUsePAM " + (options.keyboardInteractive ? "yes" : "no") +
                   "\nStrictModes no\nAuthorizedKeysFile " + dir_.File("authorized_keys") +
                   "\nAllowTcpForwarding yes\nPermitRootLogin prohibit-password\nPubkeyAuthentication yes\n"
                   "PasswordAuthentication " + (options.passwordAuthentication ? "yes" : "no") +
                   "\nKbdInteractiveAuthentication " + (options.keyboardInteractive ? "yes" : "no") +
                   "\nMaxStartups 100\nLogLevel DEBUG1\n");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With -e, sshd logs to stderr, so its log lands in sshd.log, where Log and the ready check
    // read it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, dir_.File("sshd.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // -D keeps sshd in the foreground, so pid_ is the listener itself.
    std::vector<std::string> args{kSshd, "-D", "-e", "-f", dir_.File("sshd_config")};
    std::vector<char*> argv;
    // The pointers come from args, which must outlive the posix_spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, kSshd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("can not start sshd");
    const std::string ready = "Server listening on 127.0.0.1 port " + std::to_string(port_) + ".";
    // Waits at most 200 × 50 ms = 10 s per attempt.
    for (int wait = 0; wait < 200; ++wait) {
      if (Log().find(ready) != std::string::npos) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // ended: the port was taken meanwhile
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Ends and reaps this attempt's sshd before the next port is tried.
    Stop();
  }
  throw std::runtime_error("sshd did not start: " + Log());
}

void SshTestServer::Stop() {
  // Does nothing once stopped, so the destructor can follow an explicit Stop or a failed Start.
  if (pid_ <= 0) return;
  KillConnections();
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Uses the bracketed [host]:port form for a port other than 22. The type and base64 key come from
// the public key file; its comment is dropped.
std::string SshTestServer::KnownHostsLine() const {
  std::istringstream key(ReadBytes(dir_.File("host_key.pub")));
  std::string type, base64;
  key >> type >> base64;
  return "[127.0.0.1]:" + std::to_string(port_) + " " + type + " " + base64;
}

std::string SshTestServer::Fingerprint() const {
  // "256 SHA256:... comment (ED25519)"
  std::istringstream line(RunCommand("ssh-keygen -l -E sha256 -f " + ShellQuote(dir_.File("host_key.pub"))));
  std::string bits, fingerprint;
  line >> bits >> fingerprint;
  return fingerprint;
}

// The key is never added to authorized_keys, so the server refuses it.
std::string SshTestServer::MakeStrangerKey(const std::string& name) {
  const std::string file = dir_.File(name);
  RunCommand("ssh-keygen -q -t ed25519 -N '' -C " + ShellQuote(name) + " -f " + ShellQuote(file));
  return file;
}

// An empty passphrase gives an unencrypted key. Its public half is appended to authorized_keys.
std::string SshTestServer::AddClientKey(const std::string& name, const std::string& passphrase) {
  const std::string file = dir_.File(name);
  RunCommand("ssh-keygen -q -t ed25519 -N " + ShellQuote(passphrase) + " -C " + ShellQuote(name) + " -f " +
             ShellQuote(file));
  WriteBytes(dir_.File("authorized_keys"), ReadBytes(dir_.File("authorized_keys")) + ReadBytes(file + ".pub"));
  return file;
}

int SshTestServer::KillConnections() {
  if (pid_ <= 0) return 0;
  const std::map<pid_t, pid_t> parents = ParentsOfAll();
  std::set<pid_t> serving;
  // Passes repeat until none adds a pid. This matters because the map runs in pid order, and a
  // child can have a lower pid than its parent. For example, with listener 500, handler 900 and
  // its child 700, the first pass adds only 900, the second adds 700, and the third adds none.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if ((parent == pid_ || serving.count(parent) != 0) && serving.insert(pid).second) grew = true;
    }
  }
  // Returns how many processes were signalled, not how many ended.
  for (pid_t pid : serving) ::kill(pid, SIGKILL);
  // The connection handlers are children of the listener; the listener reaps them.
  return static_cast<int>(serving.size());
}

std::string SshTestServer::Log() const { return TryReadFileBytes(dir_.File("sshd.log")).value_or(""); }

// Counts direct-tcpip requests in the log. These lines appear because the config sets LogLevel
// DEBUG1. Each search starts one byte past the last match.
int SshTestServer::ForwardingsOpened() const {
  const std::string log = Log();
  int count = 0;
  for (size_t at = log.find("server_request_direct_tcpip:"); at != std::string::npos;
       at = log.find("server_request_direct_tcpip:", at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace quarrow::test
