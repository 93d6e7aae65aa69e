/*
 * Extends the generic logon option with a Unicode switch and SSH settings, which are loaded and
 * saved beside the base values in the registry and in session files. It also moves settings
 * between the option and a live connection plus tunnel. SSH fields are read or written only while
 * UseSSH is set, so loading with UseSSH off leaves the earlier values in SSHOption untouched.
 * Stored passwords and passphrases are decrypted on load only when the stored encrypted flag is
 * set.
 */
#include "db/UDBLogonOption.h"

#include "base/UMyIniFile.h"
#include "db/UPasswordScrambler.h"
#include "db/USSHConnection.h"
#include "db/USSHConnectionOption.h"
#include "db/UniConnection.h"
#include "platform/RegistryStore.h"
#include "platform/TextUtil.h"

namespace quarrow {

TDBLogonOption::TDBLogonOption() : SSHOption(std::make_unique<TSSHConnectionOption>()) {}
TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::GetRegistryKey() const {
  // For GetDBType "SQL Server" the key ends in "SqlServerList"; names with neither word pass
  // through unchanged.
  std::string word = ReplaceAll(ReplaceAll(GetDBType(), "PostgreSQL", "Postgres"), "SQL Server", "SqlServer");
  return "Software\\Norvale\\" + word + "List";
}

std::string TDBLogonOption::GetLogText() const {
  // UseSSH is logged as "-1" or "0", and UseUnicode as its stored text.
  return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::ReadFromConnections(const TUniConnection& connection, const TSSHConnection* tunnel) {
  // SSH counts only when a tunnel is given and connected; a tunnel that exists but is closed reads
  // as no SSH.
  UseSSH = tunnel != nullptr && tunnel->Connected();
  if (!UseSSH) {
    ReadFromConnection(connection);
    return;
  }
  ReadSSHOptionFromTunnel(*tunnel, *SSHOption);
  // The connection goes to the tunnel's local port; the option keeps the server behind it.
  TUniConnection behind;
  behind.AssignSettings(connection);
  behind.Server = tunnel->RemoteHost;
  behind.Port = tunnel->RemotePort;
  ReadFromConnection(behind);
}

void TDBLogonOption::WriteToConnections(TUniConnection& connection, TSSHConnection* tunnel) const {
  // A null tunnel skips the SSH settings, but the connection is still written.
  if (tunnel != nullptr) WriteSSHOptionToTunnel(*SSHOption, *tunnel);
  WriteToConnection(connection);
}

void TDBLogonOption::InitConnection(TUniConnection&) const {}
void TDBLogonOption::AfterConnect(TUniConnection&) const {}

std::string TDBLogonOption::GetConnectionDescription(const TUniConnection& c) const { return ConnectionDescription(c); }

void TDBLogonOption::LoadRegistryValues(RegistryStore& store, const std::string& key) {
  TLogonOption::LoadRegistryValues(store, key);
  std::string unicode;
  // A missing UseUnicode value leaves the text "0"; a present one becomes "True" or "False".
  UseUnicode = store.TryRead(key, "UseUnicode", unicode) ? (TextToBool(unicode) ? "True" : "False") : "0";
  UseSSH = TextToBool(store.Read(key, "UseSSH"));
  if (!UseSSH) return;
  TSSHConnectionOption& ssh = *SSHOption;
  ssh.SSHHost = store.Read(key, "SSHHost");
  // A missing or non-numeric port falls back to 22.
  ssh.SSHPort = StrToIntDef(store.Read(key, "SSHPort"), 22);
  ssh.SSHUserName = store.Read(key, "SSHUserName");
  ssh.SSHSavePassword = TextToBool(store.Read(key, "SSHSavePassword"));
  ssh.SSHPasswordEncrypted = TextToBool(store.Read(key, "SSHPasswordEncrypted"));
  std::string stored = store.Read(key, "SSHPassword");
  // Decryption runs only when the flag says encrypted and the stored text is non-empty; otherwise
  // the stored text is used as is.
  ssh.SSHPassword = ssh.SSHPasswordEncrypted && !stored.empty() ? DecryptPassword(stored) : stored;
  ssh.SSHKeyFile = store.Read(key, "SSHKeyFile");
  stored = store.Read(key, "SSHPassphrase");
  ssh.SSHPassphrase = ssh.SSHPasswordEncrypted && !stored.empty() ? DecryptPassword(stored) : stored;
}

void TDBLogonOption::SaveRegistryValues(RegistryStore& store, const std::string& key) {
  TLogonOption::SaveRegistryValues(store, key);
  store.Write(key, "UseUnicode", TextToBool(UseUnicode) ? "1" : "0");
  store.Write(key, "UseSSH", UseSSH ? "1" : "0");
  if (!UseSSH) return;
  const TSSHConnectionOption& ssh = *SSHOption;
  store.Write(key, "SSHHost", ssh.SSHHost);
  store.Write(key, "SSHPort", std::to_string(ssh.SSHPort));
  store.Write(key, "SSHUserName", ssh.SSHUserName);
  store.Write(key, "SSHSavePassword", ssh.SSHSavePassword ? "1" : "0");
  // The flag is written as 1 because each secret below is either encrypted or written empty.
  store.Write(key, "SSHPasswordEncrypted", "1");
  // The password is kept only when SSHSavePassword is set; otherwise an empty value replaces any
  // earlier one.
  store.Write(key, "SSHPassword", ssh.SSHSavePassword && !ssh.SSHPassword.empty() ? EncryptPassword(ssh.SSHPassword) : "");
  store.Write(key, "SSHKeyFile", ssh.SSHKeyFile);
  store.Write(key, "SSHPassphrase",
              ssh.SSHSavePassword && !ssh.SSHPassphrase.empty() ? EncryptPassword(ssh.SSHPassphrase) : "");
}

void TDBLogonOption::LoadIniValues(TMyIniFile& ini, const std::string& section) {
  TLogonOption::LoadIniValues(ini, section);
  UseUnicode = ini.ReadBool(section, "UseUnicode", false) ? "True" : "False";
  UseSSH = ini.ReadBool(section, "UseSSH", false);
  if (!UseSSH) return;
  TSSHConnectionOption& ssh = *SSHOption;
  ssh.SSHHost = ini.ReadString(section, "SSHHost", "");
  ssh.SSHPort = ini.ReadInteger(section, "SSHPort", 22);
  ssh.SSHUserName = ini.ReadString(section, "SSHUserName", "");
  ssh.SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
  ssh.SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
  std::string stored = ini.ReadString(section, "SSHPassword", "");
  ssh.SSHPassword = ssh.SSHPasswordEncrypted && !stored.empty() ? DecryptPassword(stored) : stored;
  ssh.SSHKeyFile = ini.ReadString(section, "SSHKeyFile", "");
  stored = ini.ReadString(section, "SSHPassphrase", "");
  ssh.SSHPassphrase = ssh.SSHPasswordEncrypted && !stored.empty() ? DecryptPassword(stored) : stored;
}

void TDBLogonOption::SaveIniValues(TMyIniFile& ini, const std::string& section) {
  TLogonOption::SaveIniValues(ini, section);
  ini.WriteBool(section, "UseUnicode", TextToBool(UseUnicode));
  ini.WriteBool(section, "UseSSH", UseSSH);
  // The section also records DBType, unlike the registry values.
  ini.WriteString(section, "DBType", GetDBType());
  if (!UseSSH) return;
  const TSSHConnectionOption& ssh = *SSHOption;
  ini.WriteString(section, "SSHHost", ssh.SSHHost);
  ini.WriteInteger(section, "SSHPort", ssh.SSHPort);
  ini.WriteString(section, "SSHUserName", ssh.SSHUserName);
  ini.WriteBool(section, "SSHSavePassword", ssh.SSHSavePassword);
  ini.WriteString(section, "SSHPasswordEncrypted", "1");
  // Session files keep the password and passphrase whatever SSHSavePassword says, encrypted
  // whenever they are non-empty.
  ini.WriteString(section, "SSHPassword", ssh.SSHPassword.empty() ? "" : EncryptPassword(ssh.SSHPassword));
  ini.WriteString(section, "SSHKeyFile", ssh.SSHKeyFile);
  ini.WriteString(section, "SSHPassphrase", ssh.SSHPassphrase.empty() ? "" : EncryptPassword(ssh.SSHPassphrase));
}

}  // namespace quarrow
