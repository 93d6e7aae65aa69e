// The SSH settings of a logon in each of their stores: session files and the registry keep the
// password and the key's passphrase scrambled, the command line turns the tunnel on only with an SSH
// host, and the tunnel gets the way of authenticating that the settings imply.
#include <gtest/gtest.h>

#include "base/UMyIniFile.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/UPasswordScrambler.h"
#include "db/USSHConnection.h"
#include "db/UniConnection.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

constexpr const char* kPassword = "ssh secret 1";
constexpr const char* kPassphrase = "key phrase 2";

void FillSSH(TDBLogonOption& option, bool savePassword) {
  option.UseSSH = true;
  TSSHConnectionOption& ssh = *option.SSHOption;
  ssh.SSHHost = "gate.example";
  ssh.SSHPort = 2222;
  ssh.SSHUserName = "tunnel";
  ssh.SSHPassword = kPassword;
  ssh.SSHSavePassword = savePassword;
  ssh.SSHKeyFile = "/keys/id_ed25519";
  ssh.SSHPassphrase = kPassphrase;
}

void ExpectSSH(const TDBLogonOption& option, const std::string& password, const std::string& passphrase) {
  EXPECT_TRUE(option.UseSSH);
  const TSSHConnectionOption& ssh = *option.SSHOption;
  EXPECT_EQ(ssh.SSHHost, "gate.example");
  EXPECT_EQ(ssh.SSHPort, 2222);
  EXPECT_EQ(ssh.SSHUserName, "tunnel");
  EXPECT_EQ(ssh.SSHKeyFile, "/keys/id_ed25519");
  EXPECT_EQ(ssh.SSHPassword, password);
  EXPECT_EQ(ssh.SSHPassphrase, passphrase);
}

TEST(SSHOption, SessionFilesKeepThePasswordAndPassphraseScrambled) {
  test::TempDir dir;
  const std::string file = dir.File("s.uld");
  TMsSqlDBLogonOption saved;
  saved.Server = "db";
  FillSSH(saved, false);
  saved.SaveToIni(file, "TargetDB");
  const std::string text = test::ReadBytes(file);
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
  EXPECT_EQ(text.find(kPassphrase), std::string::npos) << text;
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("TargetDB", "SSHPassword", ""), EncryptPassword(kPassword));
  EXPECT_EQ(ini.ReadString("TargetDB", "SSHPassphrase", ""), EncryptPassword(kPassphrase));
  EXPECT_EQ(ini.ReadString("TargetDB", "SSHKeyFile", ""), "/keys/id_ed25519");
  TMsSqlDBLogonOption loaded;
  loaded.LoadFromIni(file, "TargetDB");
  ExpectSSH(loaded, kPassword, kPassphrase);
  // Values written by hand in clear text (no "SSHPasswordEncrypted") are taken as they are.
  ini.WriteString("TargetDB", "SSHPasswordEncrypted", "0");
  ini.WriteString("TargetDB", "SSHPassphrase", "plain");
  loaded.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(loaded.SSHOption->SSHPassphrase, "plain");
}

TEST(SSHOption, TheRegistryKeepsThemOnlyWhenTheUserSavesThePassword) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved" : "not saved");
    TMsSqlDBLogonOption saved;
    saved.Server = "db";
    FillSSH(saved, save);
    saved.SaveToRegistry("entry");
    const std::string key = saved.GetEntryKey("entry");
    RegistryStore store;
    EXPECT_EQ(store.Read(key, "SSHPassword"), save ? EncryptPassword(kPassword) : "");
    EXPECT_EQ(store.Read(key, "SSHPassphrase"), save ? EncryptPassword(kPassphrase) : "");
    TMsSqlDBLogonOption loaded;
    loaded.LoadFromRegistry("entry");
    ExpectSSH(loaded, save ? kPassword : "", save ? kPassphrase : "");
  }
}

TEST(SSHOption, CommandLineTurnsTheTunnelOnOnlyWithAnSSHHost) {
  TMsSqlDBLogonOption option;
  option.LoadFromParams({{"mssql_server", "db"}, {"MSSQL_SSH_HOST", " gate.example "}, {"mssql_ssh_port", "2222"},
                         {"mssql_ssh_user", "tunnel"}, {"mssql_ssh_password", kPassword},
                         {"mssql_ssh_keyfile", "/keys/id_ed25519"}, {"mssql_ssh_passphrase", kPassphrase}});
  ExpectSSH(option, kPassword, kPassphrase);
  const TCmdParams params = option.GetCmdLineParamList();
  const TCmdParams sshParams(params.end() - 6, params.end());
  EXPECT_EQ(sshParams, (TCmdParams{{"mssql_ssh_host", "gate.example"},
                                   {"mssql_ssh_port", "2222"},
                                   {"mssql_ssh_user", "tunnel"},
                                   {"mssql_ssh_password", kPassword},
                                   {"mssql_ssh_keyfile", "/keys/id_ed25519"},
                                   {"mssql_ssh_passphrase", kPassphrase}}));
  option.LoadFromParams({{"mssql_server", "db"}, {"mssql_ssh_port", "2222"}});
  EXPECT_FALSE(option.UseSSH) << "without a host the SSH keys turn nothing on";
  EXPECT_EQ(option.GetCmdLineParamList().size(), 6u);
  option.LoadFromParams({{"mssql_server", "db"}, {"mssql_ssh_host", "gate.example"}});
  EXPECT_EQ(option.SSHOption->SSHPort, 22);
}

TEST(SSHOption, TheTunnelAuthenticatesAsTheSettingsImply) {
  struct Case {
    const char* keyFile;
    const char* password;
    const char* kind;
  } cases[] = {{"/keys/id", "pw", kSSHAuthPublicKey}, {"", "pw", kSSHAuthPassword}, {"", "", kSSHAuthAgent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TMsSqlDBLogonOption option;
    option.Server = "db";
    FillSSH(option, false);
    option.SSHOption->SSHKeyFile = c.keyFile;
    option.SSHOption->SSHPassword = c.password;
    TUniConnection connection;
    TSSHConnection tunnel;
    option.WriteToConnections(connection, &tunnel);
    EXPECT_EQ(tunnel.AuthenticationKind, c.kind);
    EXPECT_EQ(tunnel.HostName, "gate.example");
    EXPECT_EQ(tunnel.Port, 2222);
    EXPECT_EQ(tunnel.UserName, "tunnel");
    EXPECT_EQ(tunnel.Passphrase, kPassphrase);
    EXPECT_EQ(connection.Server, "db");
    // A tunnel that is not connected is not in use.
    TMsSqlDBLogonOption readBack;
    readBack.UseSSH = true;
    readBack.ReadFromConnections(connection, &tunnel);
    EXPECT_FALSE(readBack.UseSSH);
    EXPECT_EQ(readBack.Server, "db");
  }
}

}  // namespace
}  // namespace quarrow
