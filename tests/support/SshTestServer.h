#pragma once
// A private OpenSSH server for tunnel tests: /usr/sbin/sshd on 127.0.0.1 at a free port, with its
// own host key, configuration and authorized keys in a folder of its own, for the life of the
// object. Logins are by key as the user running the tests; password logins for a dedicated local
// user when the machine has one (see PasswordUser).
#include <sys/types.h>

#include <string>

#include "support/TempDir.h"

namespace quarrow::test {

class SshTestServer {
 public:
  struct Options {
    std::string hostKeyType = "ed25519";  // as ssh-keygen -t takes it
    int hostKeyBits = 0;                  // ssh-keygen -b; 0 for its default
    bool passwordAuthentication = false;
    // Passwords asked as keyboard-interactive questions instead, as servers that check them through
    // PAM do (this one then uses the system's PAM configuration for sshd).
    bool keyboardInteractive = false;
  };

  SshTestServer();
  explicit SshTestServer(const Options& options);
  SshTestServer(const SshTestServer&) = delete;
  SshTestServer& operator=(const SshTestServer&) = delete;
  ~SshTestServer();

  int Port() const { return port_; }
  const std::string& Folder() const { return dir_.Path(); }
  // The host key as a known_hosts line: "[127.0.0.1]:port type base64".
  std::string KnownHostsLine() const;
  // "SHA256:..." as ssh-keygen -l prints it.
  std::string Fingerprint() const;
  // A new key pair in the server's folder whose public half may log on; the private key's file.
  std::string AddClientKey(const std::string& name, const std::string& passphrase = "");
  // A key pair that may not log on; the private key's file.
  std::string MakeStrangerKey(const std::string& name);
  // Kills (SIGKILL) every sshd process serving a connection; the listener stays. Answers how many.
  int KillConnections();
  // What sshd logged (LogLevel DEBUG1).
  std::string Log() const;
  // How often sshd opened a forwarding to a host and port ("direct-tcpip" channels) so far.
  int ForwardingsOpened() const;

  // The name of the local user running the tests.
  static std::string CurrentUser();
  // The dedicated user for password logins and its password; false, with the reason in `why`, when
  // this machine has no such user or sshd can not check passwords (it must run as root).
  static bool PasswordUser(std::string& user, std::string& password, std::string& why);

 private:
  void Start(const Options& options);
  void Stop();

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Runs a shell command line; throws with its output when it fails. Answers its standard output.
std::string RunCommand(const std::string& commandLine);

}  // namespace quarrow::test
