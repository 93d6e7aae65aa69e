#pragma once
// The SSH host keys the user trusts: the user's OpenSSH known_hosts file (and the system's), and
// Quarrow's own known_hosts file in the application-data folder for keys accepted in the window.
// A key that differs from a stored one for the same host is never accepted.
#include <libssh/libssh.h>

#include <string>

namespace quarrow {

// How the server's key shows itself to the user.
struct TSSHHostKeyFacts {
  std::string Type;         // "ssh-ed25519", "ssh-rsa", ...
  std::string Fingerprint;  // "SHA256:" + base64, as OpenSSH prints it
  int Bits = 0;
};

enum class TSSHHostKeyState { Known, Unknown, Changed };

class TSSHKeyStorage {
 public:
  // $HOME/.ssh/known_hosts and <application data>/Quarrow/known_hosts (the folder is created when
  // missing: "Cannot create \"<folder>\"").
  TSSHKeyStorage();

  const std::string& UserFile() const { return userFile_; }
  const std::string& OwnFile() const { return ownFile_; }

  // The state of the connected session's server key; `changedIn` names the file that holds another
  // key for the host.
  TSSHHostKeyState Check(ssh_session session, std::string& changedIn) const;
  // Adds the session's server key to Quarrow's own file.
  void Accept(ssh_session session) const;

 private:
  std::string userFile_;
  std::string ownFile_;
};

TSSHHostKeyFacts ServerKeyFacts(ssh_session session);

// The window's question before it accepts a key no file knows.
std::string UnknownHostKeyQuestion(const TSSHHostKeyFacts& key);
// Why an unattended logon refuses a key no file knows, and how the user can accept it.
std::string UnknownHostKeyMessage(const std::string& host, int port, const TSSHHostKeyFacts& key,
                                  const TSSHKeyStorage& storage);
std::string ChangedHostKeyMessage(const std::string& host, int port, const TSSHHostKeyFacts& key,
                                  const std::string& file);

}  // namespace quarrow
