// The SQL Server logon's "SSH" page against a private sshd in front of the SQL Server stand-in:
// its input checks, the option it writes for each way of logging on, "Test Connection" through
// the tunnel, the question about an unknown host key (with the key's fingerprint; a kept key is
// not asked about again), a changed host key refused without a question, and a logon whose
// connection goes through the tunnel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <sstream>
#include <string>

#include "app/UClassRegistrations.h"
#include "db/UDBLogon.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/USSHConnection.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/SshTestServer.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "ui/UMsSqlLogonForm.h"
#include "ui/USSHLogonPage.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

using test::SshTestServer;

class SSHLogonPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
  }

  // The form filled in for the stand-in behind the private sshd, by key with a passphrase.
  void Fill(TMsSqlLogonForm& form, const std::string& key, const std::string& passphrase) {
    form.ServerBox()->setCurrentText("127.0.0.1");
    form.PortEdit()->setText(QString::number(tds_.Port()));
    form.AuthenticationBox()->setCurrentText("SQL Server Authentication");
    form.UserEdit()->setText(test::TdsTestServer::kUser);
    form.PasswordEdit()->setText(test::TdsTestServer::kPassword);
    TSSHLogonPage& page = *form.SSHPage();
    page.UseSSHBox()->setChecked(true);
    page.HostEdit()->setText("127.0.0.1");
    page.PortEdit()->setText(QString::number(sshd_.Port()));
    page.UserEdit()->setText(QString::fromStdString(SshTestServer::CurrentUser()));
    page.AuthenticationBox()->setCurrentText(TSSHLogonPage::kKeyFile);
    page.KeyFileEdit()->setText(QString::fromStdString(key));
    page.PassphraseEdit()->setText(QString::fromStdString(passphrase));
  }

  // Runs "Test Connection" and waits for its answer.
  bool Test(TSSHLogonPage& page) {
    bool ok = false;
    auto connection = QObject::connect(&page, &TSSHLogonPage::TestFinished, [&](bool answer) { ok = answer; });
    page.TestConnection();
    EXPECT_TRUE(test::WaitFor([&] { return !page.Testing(); }, 60000));
    QObject::disconnect(connection);
    return ok;
  }

  static std::string OwnKnownHosts() { return AppDataFolder("Quarrow") + "known_hosts"; }

  test::TempDir dir_;
  test::TdsTestServer tds_;
  SshTestServer sshd_;
};

TEST_F(SSHLogonPageTest, InputIsCheckedOnlyWhenTheTunnelIsOn) {
  struct Case {
    bool use;
    const char* host;
    const char* port;
    const char* kind;
    const char* secret;  // the password or the key file
    const char* message;
  };
  const Case cases[] = {
      {false, "", "", TSSHLogonPage::kPassword, "", ""},
      {true, "", "22", TSSHLogonPage::kPassword, "pw", "Please input SSH Host."},
      {true, "  ", "22", TSSHLogonPage::kPassword, "pw", "Please input SSH Host."},
      {true, "gate", "0", TSSHLogonPage::kPassword, "pw", "Please input an SSH Port between 1 and 65535."},
      {true, "gate", "x", TSSHLogonPage::kPassword, "pw", "Please input an SSH Port between 1 and 65535."},
      {true, "gate", "22", TSSHLogonPage::kPassword, "", "Please input SSH Password."},
      {true, "gate", "22", TSSHLogonPage::kKeyFile, "", "Please choose the SSH Key File."},
      {true, "gate", "22", TSSHLogonPage::kKeyFile, "/home/me/.ssh/id_ed25519", ""},
      {true, "gate", "2222", TSSHLogonPage::kAgent, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.port + " " + c.kind);
    TSSHLogonPage page;
    page.UseSSHBox()->setChecked(c.use);
    page.HostEdit()->setText(c.host);
    page.PortEdit()->setText(c.port);
    page.AuthenticationBox()->setCurrentText(c.kind);
    page.PasswordEdit()->setText(c.kind == std::string(TSSHLogonPage::kPassword) ? c.secret : "");
    page.KeyFileEdit()->setText(c.kind == std::string(TSSHLogonPage::kKeyFile) ? c.secret : "");
    EXPECT_EQ(page.Validate(), c.message);
  }

  // The logon's own Connect stops on the SSH page's problem and shows that page.
  TDBLogon logon("MsSql");
  TMsSqlLogonForm form(logon, "Dest");
  Fill(form, "", "");
  form.SSHPage()->HostEdit()->clear();
  form.Connect();
  EXPECT_FALSE(form.Connecting());
  EXPECT_EQ(form.ErrorLabel()->text(), "Please input SSH Host.");
  EXPECT_EQ(form.Pages()->currentWidget(), form.SSHPage());
}

TEST_F(SSHLogonPageTest, TheOptionHoldsOnlyWhatTheChosenWayOfLoggingOnUses) {
  TSSHLogonPage page;
  EXPECT_EQ(page.PasswordEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page.PassphraseEdit()->echoMode(), QLineEdit::Password);
  page.UseSSHBox()->setChecked(true);
  page.HostEdit()->setText(" gate.example.com ");
  page.PortEdit()->setText("2222");
  page.UserEdit()->setText("loader");
  page.PasswordEdit()->setText("pw");
  page.KeyFileEdit()->setText("/keys/id");
  page.PassphraseEdit()->setText("phrase");
  page.SavePasswordBox()->setChecked(true);
  struct Case {
    const char* kind;
    const char* password;
    const char* keyFile;
    const char* passphrase;
  };
  const Case cases[] = {
      {TSSHLogonPage::kPassword, "pw", "", ""},
      {TSSHLogonPage::kKeyFile, "", "/keys/id", "phrase"},
      {TSSHLogonPage::kAgent, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    page.AuthenticationBox()->setCurrentText(c.kind);
    TMsSqlDBLogonOption option;
    page.SaveToOption(option);
    EXPECT_TRUE(option.UseSSH);
    EXPECT_EQ(option.SSHOption->SSHHost, "gate.example.com");
    EXPECT_EQ(option.SSHOption->SSHPort, 2222);
    EXPECT_EQ(option.SSHOption->SSHUserName, "loader");
    EXPECT_EQ(option.SSHOption->SSHPassword, c.password);
    EXPECT_EQ(option.SSHOption->SSHKeyFile, c.keyFile);
    EXPECT_EQ(option.SSHOption->SSHPassphrase, c.passphrase);
    // Shown again, the page chooses the same way.
    TSSHLogonPage again;
    again.LoadFromOption(option);
    EXPECT_EQ(again.AuthenticationBox()->currentText(), c.kind);
    EXPECT_EQ(again.HostEdit()->text(), "gate.example.com");
    EXPECT_TRUE(again.UseSSHBox()->isChecked());
  }
}

TEST_F(SSHLogonPageTest, AnUnknownHostKeyIsAskedAboutWithItsFingerprintAndKeptWhenAccepted) {
  TDBLogon logon("MsSql");
  TMsSqlLogonForm form(logon, "Dest");
  Fill(form, sshd_.AddClientKey("id_locked", "pass phrase"), "pass phrase");
  QStringList questions;
  bool accept = false;
  form.AskHostKey = [&](const QString& question) {
    questions << question;
    return accept;
  };
  TSSHLogonPage& page = *form.SSHPage();

  EXPECT_FALSE(Test(page)) << "refused";
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QString::fromStdString(sshd_.Fingerprint()))) << questions[0].toStdString();
  EXPECT_EQ(page.StatusLabel()->text(), "Cannot Connect.");
  EXPECT_FALSE(page.ErrorLabel()->text().isEmpty());

  accept = true;
  EXPECT_TRUE(Test(page)) << page.ErrorLabel()->text().toStdString();
  EXPECT_EQ(page.StatusLabel()->text(), "Successful!");
  EXPECT_EQ(questions.size(), 2);
  const std::string kept = TryReadFileBytes(OwnKnownHosts()).value_or("");
  EXPECT_NE(kept.find("[127.0.0.1]:" + std::to_string(sshd_.Port())), std::string::npos) << kept;

  EXPECT_TRUE(Test(page));
  EXPECT_EQ(questions.size(), 2) << "a kept key is not asked about again";

  // The logon itself goes through the tunnel, and its recent entry names the server behind it.
  form.Connect();
  ASSERT_TRUE(test::WaitFor([&] { return !form.Connecting(); }, 60000));
  EXPECT_TRUE(logon.IsConnected()) << form.ErrorLabel()->text().toStdString();
  EXPECT_EQ(form.StatusLabel()->text(), "Connected.");
  EXPECT_TRUE(logon.Tunnel().Connected());
  EXPECT_EQ(logon.Connection().Port, logon.Tunnel().LocalPort);
  EXPECT_NE(logon.GetConnectionDescription().find(":" + std::to_string(tds_.Port()) + ":"), std::string::npos)
      << logon.GetConnectionDescription();
  EXPECT_GT(sshd_.ForwardingsOpened(), 0);
  logon.Logoff();
  EXPECT_FALSE(logon.Tunnel().Connected());
}

TEST_F(SSHLogonPageTest, AChangedHostKeyIsRefusedWithoutAQuestion) {
  TDBLogon logon("MsSql");
  TMsSqlLogonForm form(logon, "Dest");
  Fill(form, sshd_.AddClientKey("id"), "");
  // Another key kept under this server's name.
  const std::string other = sshd_.MakeStrangerKey("other_host_key");
  std::istringstream otherKey(test::ReadBytes(other + ".pub"));
  std::string type, base64;
  otherKey >> type >> base64;
  test::WriteBytes(OwnKnownHosts(), TryReadFileBytes(OwnKnownHosts()).value_or("") + "[127.0.0.1]:" +
                                        std::to_string(sshd_.Port()) + " " + type + " " + base64 + "\n");
  bool asked = false;
  form.AskHostKey = [&](const QString&) { return asked = true; };

  EXPECT_FALSE(Test(*form.SSHPage()));
  EXPECT_FALSE(asked);
  EXPECT_TRUE(form.SSHPage()->ErrorLabel()->text().contains("changed")) << form.SSHPage()->ErrorLabel()->text().toStdString();

  form.Connect();
  ASSERT_TRUE(test::WaitFor([&] { return !form.Connecting(); }, 60000));
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_FALSE(asked);
  EXPECT_EQ(form.StatusLabel()->text(), "Cannot Connect.");
  EXPECT_TRUE(form.ErrorLabel()->text().startsWith("At SSH connect: ")) << form.ErrorLabel()->text().toStdString();
}

}  // namespace
}  // namespace quarrow::ui
