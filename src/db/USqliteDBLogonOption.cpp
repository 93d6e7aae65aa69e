#include "db/USqliteDBLogonOption.h"

#include "base/UMyIniFile.h"
#include "db/UCmdLinePassword.h"
#include "db/UniConnection.h"
#include "platform/FileSystem.h"
#include "platform/RegistryStore.h"
#include "platform/TextUtil.h"

namespace quarrow {

bool TSqliteDBLogonOption::Validate() {
  if (Database.empty()) {
    ErrorMessage = "Please choose Sqlite file.";
    return false;
  }
  if (!FileExists(Database)) {
    ErrorMessage = "File " + Database + " not exists.";
    return false;
  }
  return true;
}

void TSqliteDBLogonOption::LoadFromParams(const TCmdParams& params) {
  auto value = [&](const char* prefixed, const char* plain) {
    std::string v = CmdParamValue(params, prefixed);
    return v.empty() && plain != nullptr ? CmdParamValue(params, plain) : v;
  };
  Database = value("sqlite_database", "database");
  Password = CmdLinePassword(params, "sqlite_password");
  if (Password.empty()) Password = CmdLinePassword(params, "password");
  UseUnicode = LowerCase(value("sqlite_unicode", nullptr));
  if (UseUnicode.empty()) UseUnicode = "False";
}

void TSqliteDBLogonOption::OverrideFromParams(const TCmdParams& params) {
  std::string database = CmdParamValue(params, "sqlite_database");
  if (database.empty()) database = CmdParamValue(params, "database");
  if (!database.empty()) Database = database;
  std::string password = GivenCmdLinePassword(params, "sqlite_password");
  if (password.empty()) password = GivenCmdLinePassword(params, "password");
  if (password.empty() && Password.empty()) password = EnvironmentPassword("sqlite_password");
  if (password.empty() && Password.empty()) password = EnvironmentPassword("password");
  if (!password.empty()) Password = password;
  if (std::string unicode = CmdParamValue(params, "sqlite_unicode"); !unicode.empty()) UseUnicode = LowerCase(unicode);
}

TCmdParams TSqliteDBLogonOption::GetCmdLineParamList() const {
  return {{"sqlite_database", Database}, {"sqlite_password", Password}, {"sqlite_unicode", UseUnicode}};
}

void TSqliteDBLogonOption::ReadFromConnection(const TUniConnection& connection) {
  Database = connection.Database;
  Password = connection.Password;
  UseUnicode = OptionValue(connection.SpecificOptions, "UseUnicode");
}

void TSqliteDBLogonOption::WriteToConnection(TUniConnection& connection) const {
  connection.Database = Database;
  connection.Password = Password;
  SetOptionValue(connection.SpecificOptions, "UseUnicode", UseUnicode);
}

void TSqliteDBLogonOption::InitConnection(TUniConnection& connection) const {
  SetOptionValue(connection.SpecificOptions, "Direct", "True");
  SetOptionValue(connection.SpecificOptions, "NativeDate", "False");
}

void TSqliteDBLogonOption::LoadRegistryValues(RegistryStore& store, const std::string& key) {
  TDBLogonOption::LoadRegistryValues(store, key);
  store.TryRead(key, "Database", Database);
}

void TSqliteDBLogonOption::SaveRegistryValues(RegistryStore& store, const std::string& key) {
  TDBLogonOption::SaveRegistryValues(store, key);
  store.Write(key, "Database", Database);
}

void TSqliteDBLogonOption::LoadIniValues(TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::LoadIniValues(ini, section);
  Database = ini.ReadString(section, "Database", "");
}

void TSqliteDBLogonOption::SaveIniValues(TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::SaveIniValues(ini, section);
  ini.WriteString(section, "Database", Database);
}

}  // namespace quarrow
