/*
 * Builds the tunnel in a fixed order: take a local port, log on to the SSH server, test with one
 * forward channel that the server reaches the database, then give the session to a forwarder
 * thread. Members are set only after every step succeeds, so a failed Connect stores nothing.
 * Disconnect tears down in the opposite order.
 */
#include "db/USSHConnection.h"

#include <stdexcept>

#include "db/USSHForwarder.h"
#include "db/USSHKeyStorage.h"

namespace quarrow {

TSSHConnection::TSSHConnection() = default;

TSSHConnection::~TSSHConnection() { Disconnect(); }

void TSSHConnection::Connect() {
  Disconnect();
  // LocalPort is updated to the port actually bound, e.g. 4217 taken gives 4218, and that port is
  // kept for the next connect.
  UniqueFd listener = ListenOnLocalPort(LocalPort);
  TSSHLogon logon;
  logon.HostName = HostName;
  logon.Port = Port;
  logon.UserName = UserName;
  logon.AuthenticationKind = AuthenticationKind;
  logon.Password = Password;
  logon.KeyFile = KeyFile;
  logon.Passphrase = Passphrase;
  logon.TimeoutSeconds = TimeoutSeconds;
  auto client = std::make_unique<TSSHClient>();
  client->Connect(logon, TSSHKeyStorage(), ConfirmHostKey);
  // A database server the SSH server can not reach fails here with the SSH server's reason, not later
  // as a closed connection.
  std::string error;
  // The test channel is freed at once; each local connection later gets its own channel from the
  // forwarder.
  if (!client->OpenForward(RemoteHost, RemotePort, LocalPort, error)) {
    throw std::runtime_error("SSH server " + HostName + ":" + std::to_string(Port) + " can not reach " + RemoteHost +
                             ":" + std::to_string(RemotePort) + ": " + error);
  }
  forwarder_ = std::make_unique<TSSHForwarder>(*client, std::move(listener), LocalPort, RemoteHost, RemotePort,
                                               "127.0.0.1:" + std::to_string(LocalPort) + " to " + RemoteHost + ":" +
                                                   std::to_string(RemotePort) + " through " + HostName);
  // The forwarder holds a reference to the TSSHClient object, which moving the unique_ptr does not
  // relocate.
  client_ = std::move(client);
}

void TSSHConnection::Disconnect() {
  // The channels belong to the session: they go first.
  forwarder_.reset();
  if (client_) client_->Disconnect();
  client_.reset();
}

// False before Connect, after Disconnect, and once the forwarder has noted a loss.
bool TSSHConnection::Connected() const { return forwarder_ != nullptr && !forwarder_->Lost(); }

std::string TSSHConnection::Problem() const { return forwarder_ ? forwarder_->Problem() : std::string(); }

}  // namespace quarrow
