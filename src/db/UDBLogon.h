#pragma once
// Logs one side on to its database unattended (from a session file or the command line), checks
// and revives its connection, and logs off. Owns the side's connection, provider, logon option and
// SSH tunnel.
#include <memory>
#include <string>

#include "base/UObject.h"
#include "db/UDBLogonOption.h"
#include "db/USSHClient.h"
#include "db/UUniProvider.h"
#include "db/UniConnection.h"

namespace quarrow {

class TDBLogonForm;
class TSSHConnection;

class TDBLogon : public TObject {
 public:
  explicit TDBLogon(const std::string& dbKind);
  ~TDBLogon() override;

  const std::string& DBType() const { return dbType_; }
  TUniConnection& Connection() { return *connection_; }
  const TUniConnection& Connection() const { return *connection_; }
  TDBLogonOption& GetLogonOption() { return *logonOption_; }
  TSSHConnection& Tunnel() { return *tunnel_; }
  // The logon dialog of this kind, created on first use (only the windowed build registers one).
  TDBLogonForm& GetLogonForm();

  // From the "SourceDB"/"TargetDB" section of a session file; raises
  // "Can not via ini login database <db>. <reason>" ("... At SSH connect: <reason>" for the tunnel).
  bool LogonFromIni(const std::string& fileName, const std::string& section);
  // From the command-line keys; raises "Can not via cmd login database <db>. <reason>". The tunnel
  // is used only when the command line names an SSH host.
  bool LogonFromCmd(const TCmdParams& params);
  // The logon of a session file's section, with the values `overrides` gives put in its place.
  bool LogonFromIni(const std::string& fileName, const std::string& section, const TCmdParams& overrides);
  // The window's logon, once the option is written into the connection and the tunnel: opens the
  // tunnel when the option asks for one, then the connection. Raises the failure's own message
  // (the tunnel's after "At SSH connect: ") and leaves nothing open then. `confirm` is asked about
  // a host key no known_hosts file holds.
  void OpenConnection(const TSSHHostKeyConfirm& confirm);
  // Closes the connection, then the tunnel.
  void Logoff();
  bool IsConnected() const { return connection_->Connected(); }
  // Changes the database only for kinds that switch databases on one connection (not these).
  void SetDatabase(const std::string& name);
  // True when the connection answers; otherwise tries to open it again (through a new tunnel when
  // the old one was lost), shows the error, and answers whether it is open.
  bool CheckConnection();
  // The database server's description, also when the connection goes to the tunnel's local port.
  std::string GetConnectionDescription() const;

 private:
  // Opens the tunnel when the option asks for one, then the connection; `via` is "ini" or "cmd".
  bool Logon(const char* via);
  void StartTunnel();
  // Why the tunnel may have failed the connection, as a suffix of its error.
  std::string TunnelNote() const;
  bool FinishLogon();

  std::string dbType_;
  std::unique_ptr<TUniProvider> provider_;
  std::unique_ptr<TDBLogonForm> logonForm_;
  std::unique_ptr<TDBLogonOption> logonOption_;
  std::unique_ptr<TUniConnection> connection_;
  std::unique_ptr<TSSHConnection> tunnel_;
  bool throughTunnel_ = false;  // the connection's server and port are the tunnel's local end
};

}  // namespace quarrow
