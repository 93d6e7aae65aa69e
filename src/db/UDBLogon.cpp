/*
 * Drives one side's logon. The constructor creates the provider, connection and logon option from
 * the kind and lets the option prepare the connection. Each logon path then writes the option into
 * the connection and tunnel, starts the tunnel when asked, opens the connection and lets the
 * option finish it. StartTunnel points the connection at the tunnel's local end and sets
 * throughTunnel_. TunnelNote, CheckConnection and GetConnectionDescription read that flag to
 * explain failures, reconnect the tunnel and report the real server behind it.
 */
#include "db/UDBLogon.h"

#include <stdexcept>
#include <tuple>
#include <utility>

#include "base/UErrorReport.h"
#include "base/URttiUtil.h"
#include "db/UDBHelper.h"
#include "db/UDBLogonForm.h"
#include "db/UDBObjectFactory.h"
#include "db/USSHConnection.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Unlike DBTypeToProviderClassWord, this uses its own word table, and an unknown kind comes back
// in its normalized form.
std::string ProviderClassWord(const std::string& kind) {
  std::string normal = NormalizeDBType(kind);
  static const std::pair<const char*, const char*> kWords[] = {
      {"Postgres", "PostgreSQL"}, {"Mysql", "MySQL"}, {"MsSql", "SQLServer"}, {"Sqlite", "SQLite"}, {"Dbf", "DBF"}};
  for (const auto& [from, to] : kWords) {
    if (normal == from) return to;
  }
  return normal;
}

// The server's host and port: "host,port" and "host:port" name the port in the server text, and a
// named instance ("host\instance") is reached through the port given, since its lookup (UDP to the
// SQL Server Browser) does not pass a tunnel.
std::pair<std::string, int> ServerBehindTunnel(const TUniConnection& connection) {
  std::string host = Trim(connection.Server);
  // A port of zero or less falls back to 1433. Server "db1,1450" gives ("db1", 1450), while
  // "db1\sales" with Port 0 gives ("db1", 1433). A port text that is not a number keeps the
  // fallback.
  int port = connection.Port > 0 ? connection.Port : 1433;
  if (size_t colon = host.find_first_of(",:"); colon != std::string::npos) {
    port = StrToIntDef(host.substr(colon + 1), port);
    host.resize(colon);
  }
  if (size_t instance = host.find('\\'); instance != std::string::npos) host.resize(instance);
  return {host, port};
}

}  // namespace

TDBLogon::TDBLogon(const std::string& dbKind) : dbType_(dbKind) {
  std::string word = ProviderClassWord(dbKind);
  // For kind "MsSql" the class name built here is "SQLServerUniProvider.TSQLServerUniProvider".
  provider_ = CheckedCast<TUniProvider>(TRttiUtil::CreateComponent(word + "UniProvider.T" + word + "UniProvider", nullptr),
                                        "TComponent", "TUniProvider");
  connection_ = TDBObjectFactory::CreateConnection(dbKind);
  logonOption_ = TDBObjectFactory::CreateLogonOption(dbKind);
  logonOption_->InitConnection(*connection_);
  tunnel_ = std::make_unique<TSSHConnection>();
}

TDBLogon::~TDBLogon() {
  logonForm_.reset();
  logonOption_.reset();
  connection_->Close();  // while the tunnel still carries it
  tunnel_.reset();
  provider_.reset();
  connection_.reset();
}

TDBLogonForm& TDBLogon::GetLogonForm() {
  if (!logonForm_) logonForm_ = TDBObjectFactory::CreateLogonForm(dbType_);
  return *logonForm_;
}

bool TDBLogon::FinishLogon() {
  // Read before AfterConnect, so the answer reflects the open itself.
  bool connected = connection_->Connected();
  logonOption_->AfterConnect(*connection_);
  return connected;
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
  logonOption_->LoadFromIni(fileName, section);
  return Logon("ini");
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section, const TCmdParams& overrides) {
  logonOption_->LoadFromIni(fileName, section);
  // The overrides are applied after the section is loaded, so their values replace the file's.
  logonOption_->OverrideFromParams(overrides);
  return Logon("ini");
}

bool TDBLogon::LogonFromCmd(const TCmdParams& params) {
  // Only SSH keys on this command line turn the tunnel on, whatever a session file said before.
  logonOption_->UseSSH = false;
  logonOption_->LoadFromParams(params);
  return Logon("cmd");
}

bool TDBLogon::Logon(const char* via) {
  // Closes any earlier connection and tunnel before the option rewrites the server, port and
  // tunnel settings.
  Logoff();
  logonOption_->WriteToConnections(*connection_, tunnel_.get());
  // Cleared before the tunnel is tried, so a skipped or failed tunnel leaves no stale flag for
  // TunnelNote or CheckConnection.
  throughTunnel_ = false;
  const std::string failed = std::string("Can not via ") + via + " login database ";
  if (logonOption_->UseSSH) {
    try {
      StartTunnel();
    } catch (const std::exception& error) {
      throw std::runtime_error(failed + connection_->Database + ". At SSH connect: " + error.what());
    }
  }
  try {
    connection_->Open();
  } catch (const std::exception& error) {
    throw std::runtime_error(failed + connection_->Database + ". " + error.what() + TunnelNote());
  }
  return FinishLogon();
}

void TDBLogon::OpenConnection(const TSSHHostKeyConfirm& confirm) {
  throughTunnel_ = false;
  tunnel_->ConfirmHostKey = confirm;
  try {
    if (logonOption_->UseSSH) {
      try {
        StartTunnel();
      } catch (const std::exception& error) {
        throw std::runtime_error(std::string("At SSH connect: ") + error.what());
      }
    }
    try {
      connection_->Open();
    } catch (const std::exception& error) {
      throw std::runtime_error(error.what() + TunnelNote());
    }
  } catch (...) {
    // Cleared on failure as well as on success, so the caller's callback never outlives this call.
    tunnel_->ConfirmHostKey = nullptr;
    Logoff();
    throw;
  }
  // A lost tunnel is connected again without asking (CheckConnection): the key is known by then.
  tunnel_->ConfirmHostKey = nullptr;
  FinishLogon();
}

void TDBLogon::StartTunnel() {
  // A database file (SQLite) has no server to reach.
  if (Trim(connection_->Server).empty()) return;
  // The remote end is taken from the connection before its Server and Port are overwritten below.
  std::tie(tunnel_->RemoteHost, tunnel_->RemotePort) = ServerBehindTunnel(*connection_);
  tunnel_->Connect();
  connection_->Server = "127.0.0.1";
  connection_->Port = tunnel_->LocalPort;
  throughTunnel_ = true;
}

std::string TDBLogon::TunnelNote() const {
  if (!throughTunnel_) return {};
  std::string problem = tunnel_->Problem();
  return problem.empty() ? std::string() : " (SSH tunnel: " + problem + ")";
}

void TDBLogon::Logoff() {
  connection_->Close();
  tunnel_->Disconnect();
}

void TDBLogon::SetDatabase(const std::string& name) {
  if (connection_->ProviderName == "MySQL") connection_->Database = name;
}

bool TDBLogon::CheckConnection() {
  // A helper is created for each check only to get its test statement; without one, the
  // connection's own Connected flag decides.
  std::string testSql = TDBObjectFactory::CreateDBHelper(connection_->ProviderName)->GetTestSql();
  bool alive;
  if (testSql.empty()) {
    alive = connection_->Connected();
  } else {
    try {
      TUniQuery query(connection_.get());
      query.SQL = testSql;
      query.Open();
      alive = true;
    } catch (const std::exception&) {
      alive = false;
    }
  }
  if (alive) return true;
  try {
    connection_->Close();
    // Only a tunnel that has dropped is reconnected. Its new local port goes into the connection,
    // whose Server already holds 127.0.0.1.
    if (throughTunnel_ && !tunnel_->Connected()) {
      tunnel_->Connect();
      connection_->Port = tunnel_->LocalPort;
    }
    connection_->Open();
  } catch (const std::exception& error) {
    // The error is shown rather than raised, so the caller still gets the Connected answer below.
    ShowErrorReport(error.what() + TunnelNote());
  }
  return connection_->Connected();
}

std::string TDBLogon::GetConnectionDescription() const {
  if (!throughTunnel_) return logonOption_->GetConnectionDescription(*connection_);
  // A copy is described, so the live connection keeps the tunnel's local server and port.
  TUniConnection behind;
  behind.AssignSettings(*connection_);
  behind.Server = tunnel_->RemoteHost;
  behind.Port = tunnel_->RemotePort;
  return logonOption_->GetConnectionDescription(behind);
}

}  // namespace quarrow
