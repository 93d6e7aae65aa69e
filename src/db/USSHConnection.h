#pragma once
// The SSH tunnel of one database side: a port on 127.0.0.1 whose connections reach the database
// server through an SSH server. The side's logon opens it before it connects and closes it after it
// logs off; every connection of the side (the logon's, the bulk path's second one, parallel
// lanes') is made to that port, so none goes around it.
#include <memory>
#include <string>

#include "base/UObject.h"
#include "db/USSHClient.h"

namespace quarrow {

class TSSHForwarder;

class TSSHConnection : public TObject {
 public:
  static constexpr int kFirstLocalPort = 4217;

  TSSHConnection();
  ~TSSHConnection() override;

  // The SSH server and who logs on to it.
  std::string HostName;
  int Port = 22;
  std::string UserName;
  // kSSHAuthPassword, kSSHAuthPublicKey (KeyFile) or kSSHAuthAgent (the agent, then ~/.ssh/id_*).
  std::string AuthenticationKind = kSSHAuthPassword;
  std::string Password;
  std::string KeyFile;
  std::string Passphrase;
  // The first local port tried; after a connect, the port in use (kept for the next connect).
  int LocalPort = kFirstLocalPort;
  // How long connecting, logging on and opening a channel may take.
  int TimeoutSeconds = 15;
  // The database server as the SSH server sees it.
  std::string RemoteHost;
  int RemotePort = 0;
  // Asked before a host key that no known_hosts file holds is accepted (the window sets it); without
  // it such a key is refused with a message that says how to accept it.
  TSSHHostKeyConfirm ConfirmHostKey;

  // Connects to the SSH server, checks that it reaches RemoteHost:RemotePort, and listens on
  // LocalPort. Raises a plain message.
  void Connect();
  // Closes the local connections and their channels, then the SSH session.
  void Disconnect();
  // Listening and carrying connections (not lost).
  bool Connected() const;
  // Why the tunnel was lost, or why it could not carry the last connection; empty when neither.
  std::string Problem() const;

 private:
  std::unique_ptr<TSSHClient> client_;
  std::unique_ptr<TSSHForwarder> forwarder_;
};

}  // namespace quarrow
