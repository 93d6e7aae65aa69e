#include "db/UMsSqlDBLogonOption.h"

#include "base/UMyIniFile.h"
#include "db/UCmdLinePassword.h"
#include "db/USSHConnectionOption.h"
#include "db/UniConnection.h"
#include "platform/RegistryStore.h"
#include "platform/TextUtil.h"

namespace quarrow {

bool TMsSqlDBLogonOption::UsesSqlServerAuthentication() const {
  return Authentication == kSqlServerAuthentication || Authentication == "server";
}

bool TMsSqlDBLogonOption::Validate() {
  if (Server.empty()) {
    ErrorMessage = "Please choose Server.";
    return false;
  }
  if (Database.empty()) {
    ErrorMessage = "Please choose Database.";
    return false;
  }
  if (Authentication.empty()) {
    ErrorMessage = "Please choose Authentication.";
    return false;
  }
  return true;
}

void TMsSqlDBLogonOption::LoadFromParams(const TCmdParams& params) {
  auto value = [&](const char* prefixed, const char* plain) {
    std::string v = CmdParamValue(params, prefixed);
    return v.empty() ? CmdParamValue(params, plain) : v;
  };
  Username = value("mssql_username", "username");
  Password = CmdLinePassword(params, "mssql_password");
  if (Password.empty()) Password = CmdLinePassword(params, "password");
  Server = value("mssql_server", "server");
  Port = value("mssql_port", "port");
  Database = value("mssql_database", "database");
  // The prefixed key's value is lower-cased, the plain key's is not.
  std::string auth = CmdParamValue(params, "mssql_auth");
  Authentication = auth.empty() ? CmdParamValue(params, "auth") : LowerCase(auth);
  UseSSH = LoadSSHOptionFromParams(*SSHOption, params, "mssql_");
}

void TMsSqlDBLogonOption::OverrideFromParams(const TCmdParams& params) {
  auto replace = [&](std::string& field, const char* prefixed, const char* plain) {
    std::string v = CmdParamValue(params, prefixed);
    if (v.empty()) v = CmdParamValue(params, plain);
    if (!v.empty()) field = v;
  };
  replace(Username, "mssql_username", "username");
  replace(Server, "mssql_server", "server");
  replace(Port, "mssql_port", "port");
  replace(Database, "mssql_database", "database");
  if (std::string auth = CmdParamValue(params, "mssql_auth"); !auth.empty()) {
    Authentication = LowerCase(auth);
  } else if (std::string plain = CmdParamValue(params, "auth"); !plain.empty()) {
    Authentication = plain;
  }
  std::string password = GivenCmdLinePassword(params, "mssql_password");
  if (password.empty()) password = GivenCmdLinePassword(params, "password");
  if (password.empty() && Password.empty()) password = EnvironmentPassword("mssql_password");
  if (password.empty() && Password.empty()) password = EnvironmentPassword("password");
  if (!password.empty()) Password = password;
  // A tunnel named on the command line replaces the file's tunnel as a whole.
  if (!CmdParamValue(params, "mssql_ssh_host").empty()) UseSSH = LoadSSHOptionFromParams(*SSHOption, params, "mssql_");
}

TCmdParams TMsSqlDBLogonOption::GetCmdLineParamList() const {
  TCmdParams params{{"mssql_username", Username}, {"mssql_password", Password}, {"mssql_server", Server},
                    {"mssql_port", Port},         {"mssql_database", Database}, {"mssql_auth", Authentication}};
  if (UseSSH) AppendSSHCmdLineParams(*SSHOption, "mssql_", params);
  return params;
}

void TMsSqlDBLogonOption::ReadFromConnection(const TUniConnection& connection) {
  Username = connection.Username;
  Password = connection.Password;
  Server = connection.Server;
  Database = connection.Database;
  Port = connection.Port == 0 ? "1433" : std::to_string(connection.Port);
  Authentication = OptionValue(connection.SpecificOptions, "Authentication") == "auServer"
                       ? std::string(kSqlServerAuthentication)
                       : std::string(kWindowsAuthentication);
}

std::string TMsSqlDBLogonOption::PlaceDescription() const {
  std::string address = Trim(Server);
  if (!Trim(Port).empty() && address.find_first_of(":,\\") == std::string::npos) address += ":" + Trim(Port);
  return "SQL Server " + address + ", database " + Database;
}

void TMsSqlDBLogonOption::WriteToConnection(TUniConnection& connection) const {
  connection.Server = Server;
  // Without a port the server text goes to FreeTDS as it stands, so that a server name of
  // freetds.conf is found there (as tsql -S finds it); a plain host gets FreeTDS's port, 1433.
  connection.Port = Trim(Port).empty() ? 0 : StrToIntDef(Port, 1433);
  connection.Database = Database;
  if (UsesSqlServerAuthentication()) {
    SetOptionValue(connection.SpecificOptions, "Authentication", "auServer");
    connection.Username = Username;
    connection.Password = Password;
  } else {
    SetOptionValue(connection.SpecificOptions, "Authentication", "auWindows");
    connection.Username.clear();
    connection.Password.clear();
  }
}

void TMsSqlDBLogonOption::LoadRegistryValues(RegistryStore& store, const std::string& key) {
  TDBLogonOption::LoadRegistryValues(store, key);
  store.TryRead(key, "Server", Server);
  store.TryRead(key, "Port", Port);
  store.TryRead(key, "Authentication", Authentication);
  store.TryRead(key, "Username", Username);
  store.TryRead(key, "Database", Database);
}

void TMsSqlDBLogonOption::SaveRegistryValues(RegistryStore& store, const std::string& key) {
  TDBLogonOption::SaveRegistryValues(store, key);
  bool sqlServer = Authentication == kSqlServerAuthentication;
  store.Write(key, "Server", Server);
  store.Write(key, "Port", Port);
  store.Write(key, "Authentication", Authentication);
  store.Write(key, "Username", sqlServer ? Username : "");
  store.Write(key, "Database", Database);
  if (!sqlServer) {
    // Windows authentication keeps no password.
    store.Write(key, "Password", "");
    store.Write(key, "Save Password", "0");
  }
}

void TMsSqlDBLogonOption::LoadIniValues(TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::LoadIniValues(ini, section);
  Server = ini.ReadString(section, "Server", "");
  Port = ini.ReadString(section, "Port", "1433");
  Authentication = ini.ReadString(section, "Authentication", "");
  Username = ini.ReadString(section, "Username", "");
  Database = ini.ReadString(section, "Database", "");
}

void TMsSqlDBLogonOption::SaveIniValues(TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::SaveIniValues(ini, section);
  ini.WriteString(section, "Server", Server);
  ini.WriteString(section, "Port", Port);
  ini.WriteString(section, "Authentication", Authentication);
  ini.WriteString(section, "Username", Username);
  ini.WriteString(section, "Database", Database);
}

}  // namespace quarrow
