#include "db/ULogonOption.h"

#include <stdexcept>

#include "base/UMyIniFile.h"
#include "db/UPasswordScrambler.h"
#include "platform/RegistryStore.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string CmdParamValue(const TCmdParams& params, std::string_view name) {
  for (const auto& [key, value] : params) {
    if (SameText(key, name)) return Trim(value);
  }
  return {};
}

std::string TLogonOption::GetCmdLineParams() const {
  std::string text;
  for (const auto& [name, value] : GetCmdLineParamList()) text += " " + ShellQuote(name + "=" + value);
  return text;
}

std::string TLogonOption::GetEntryKey(const std::string& entryName) const {
  return GetRegistryKey() + "\\" + EncodeEntryName(entryName);
}

std::string TLogonOption::EncodeEntryName(const std::string& name) { return ReplaceAll(name, "\\", "//"); }

std::string TLogonOption::DecodeEntryName(const std::string& name) {
  return ReplaceAll(ReplaceAll(name, "//", "\\"), "_$slash$_", "\\");
}

std::vector<std::string> TLogonOption::GetRecentEntries() const {
  std::vector<std::string> entries;
  try {
    for (const auto& name : RegistryStore().SubKeyNames(GetRegistryKey())) {
      if (SameText(name, "LastTime")) continue;
      entries.push_back(DecodeEntryName(name));
    }
  } catch (const std::exception&) {
    // An unreadable store lists nothing, as an unopenable registry key would.
  }
  return entries;
}

std::string TLogonOption::ReadLastEntry(const std::string& side) const {
  std::string value;
  try {
    RegistryStore().TryRead(GetRegistryKey(), "Last" + side + "Server", value);
  } catch (const std::exception&) {
  }
  return value;
}

void TLogonOption::WriteLastEntry(const std::string& entryName, const std::string& side) const {
  WriteRegString(GetRegistryKey(), "Last" + side + "Server", entryName);
}

void TLogonOption::LoadFromRegistry(const std::string& entryName) {
  try {
    RegistryStore store;
    LoadRegistryValues(store, GetEntryKey(entryName));
  } catch (const std::runtime_error& error) {
    // Unscrambling errors reach the caller; a store that cannot be read is skipped.
    if (std::string(error.what()).rfind("Error:", 0) == 0) throw;
  }
}

void TLogonOption::SaveToRegistry(const std::string& entryName) {
  try {
    RegistryStore store;
    SaveRegistryValues(store, GetEntryKey(entryName));
  } catch (const std::runtime_error& error) {
    if (std::string(error.what()).rfind("Error:", 0) == 0) throw;
  }
}

void TLogonOption::LoadRegistryValues(RegistryStore& store, const std::string& key) {
  SavePassword = TextToBool(store.Read(key, "Save Password"));
  PasswordEncrypted = TextToBool(store.Read(key, "PasswordEncrypted"));
  std::string stored = store.Read(key, "Password");
  Password = PasswordEncrypted && !stored.empty() ? DecryptPassword(stored) : stored;
}

void TLogonOption::SaveRegistryValues(RegistryStore& store, const std::string& key) {
  store.Write(key, "Save Password", SavePassword ? "1" : "0");
  store.Write(key, "PasswordEncrypted", "1");
  store.Write(key, "Password", SavePassword && !Password.empty() ? EncryptPassword(Password) : "");
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  LoadIniValues(ini, section);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  SaveIniValues(ini, section);
}

void TLogonOption::LoadIniValues(TMyIniFile& ini, const std::string& section) {
  SavePassword = ini.ReadBool(section, "SavePassword", false);
  PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  std::string stored = ini.ReadString(section, "Password", "");
  Password = PasswordEncrypted && !stored.empty() ? DecryptPassword(stored) : stored;
}

void TLogonOption::SaveIniValues(TMyIniFile& ini, const std::string& section) {
  ini.WriteBool(section, "SavePassword", SavePassword);
  ini.WriteString(section, "PasswordEncrypted", "1");
  ini.WriteString(section, "Password", Password.empty() ? "" : EncryptPassword(Password));
}

}  // namespace quarrow
