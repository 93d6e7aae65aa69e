#pragma once
// One SSH session of a tunnel: connects to the SSH server, checks its host key against the trusted
// keys, logs the user on, and opens the channels that carry database connections. libssh sessions
// are not shared between threads: one thread at a time uses a client.
#include <functional>
#include <string>

#include "db/SshHandles.h"

namespace quarrow {

class TSSHKeyStorage;

// How the user logs on to the SSH server.
inline constexpr const char* kSSHAuthPassword = "Password";
inline constexpr const char* kSSHAuthPublicKey = "PublicKey";  // the key in KeyFile
inline constexpr const char* kSSHAuthAgent = "Agent";          // the SSH agent's keys, then ~/.ssh/id_*

struct TSSHLogon {
  std::string HostName;
  int Port = 22;
  std::string UserName;  // empty: the local user's name
  std::string AuthenticationKind = kSSHAuthPassword;
  std::string Password;
  std::string KeyFile;
  std::string Passphrase;  // of KeyFile, or of the keys in ~/.ssh
  int TimeoutSeconds = 15;
};

// Shown the question for a host key no file knows; true accepts the key (and keeps it).
using TSSHHostKeyConfirm = std::function<bool(const std::string& question)>;

class TSSHClient {
 public:
  // Throws a plain message when the server can not be reached, its key is not trusted, or it
  // refuses the user. Without `confirm` an unknown host key is refused.
  void Connect(const TSSHLogon& logon, const TSSHKeyStorage& keys, const TSSHHostKeyConfirm& confirm);
  void Disconnect();
  ssh_session Session() const { return session_.get(); }

  // A channel to host:port as the SSH server sees them; null, with the server's reason in `error`,
  // when it can not open one.
  SshChannelPtr OpenForward(const std::string& host, int port, int originPort, std::string& error);

 private:
  void CheckHostKey(const TSSHLogon& logon, const TSSHKeyStorage& keys, const TSSHHostKeyConfirm& confirm);
  void Authenticate(const TSSHLogon& logon);

  SshSessionPtr session_;
};

}  // namespace quarrow
