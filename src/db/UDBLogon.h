#pragma once
// Logs one side on to its database unattended (from a session file or the command line), checks
// and revives its connection, and logs off. Owns the side's connection, provider and logon option.
#include <memory>
#include <string>

#include "app/UObject.h"
#include "db/UDBLogonOption.h"
#include "db/UUniProvider.h"
#include "db/UniConnection.h"

namespace quarrow {

class TDBLogonForm;

class TDBLogon : public TObject {
 public:
  explicit TDBLogon(const std::string& dbKind);
  ~TDBLogon() override;

  const std::string& DBType() const { return dbType_; }
  TUniConnection& Connection() { return *connection_; }
  const TUniConnection& Connection() const { return *connection_; }
  TDBLogonOption& GetLogonOption() { return *logonOption_; }
  // The logon dialog of this kind, created on first use (only the windowed build registers one).
  TDBLogonForm& GetLogonForm();

  // From the "SourceDB"/"TargetDB" section of a session file; raises
  // "Can not via ini login database <db>. <reason>".
  bool LogonFromIni(const std::string& fileName, const std::string& section);
  // From the command-line keys; raises "Can not via cmd login database <db>. <reason>".
  bool LogonFromCmd(const TCmdParams& params);
  void Logoff();
  bool IsConnected() const { return connection_->Connected(); }
  // Changes the database only for kinds that switch databases on one connection (not these).
  void SetDatabase(const std::string& name);
  // True when the connection answers; otherwise tries to open it again, shows the error, and
  // answers whether it is open.
  bool CheckConnection();
  std::string GetConnectionDescription() const;

 private:
  bool FinishLogon();

  std::string dbType_;
  std::unique_ptr<TUniProvider> provider_;
  std::unique_ptr<TDBLogonForm> logonForm_;
  std::unique_ptr<TDBLogonOption> logonOption_;
  std::unique_ptr<TUniConnection> connection_;
};

}  // namespace quarrow
