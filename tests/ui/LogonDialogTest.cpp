// The logon pages: input checks before anything connects, a failed logon's message shown in the
// page, a logon to the SQL Server stand-in on the worker, a logon that asks for an SSH tunnel never
// made around it, and the two-side dialog's "Ok".
#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <string>

#include "app/UClassRegistrations.h"
#include "db/UDBLogon.h"
#include "db/UMsSqlDBLogonOption.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "ui/UDBToDBLogonForm.h"
#include "db/USSHConnection.h"
#include "ui/UMsSqlLogonForm.h"
#include "ui/USSHLogonPage.h"
#include "ui/USqliteLogonForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

// A port nothing listens on: one the test server had a moment ago.
int ClosedPort() {
  test::TdsTestServer server;
  const int port = server.Port();
  server.Stop();
  return port;
}

class LogonDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
  }
  bool WaitForAnswer(TDBLogonForm& form) {
    return test::WaitFor([&] { return !form.Connecting(); });
  }
  test::TempDir dir_;
};

TEST_F(LogonDialogTest, SqlServerInputIsCheckedBeforeConnecting) {
  struct Case {
    const char* server;
    const char* port;
    const char* message;
  };
  const Case cases[] = {
      {"", "1433", "Please input Server."},
      {"   ", "1433", "Please input Server."},
      {"127.0.0.1", "abc", "Please input a Port between 1 and 65535."},
      {"127.0.0.1", "0", "Please input a Port between 1 and 65535."},
      {"127.0.0.1", "70000", "Please input a Port between 1 and 65535."},
  };
  for (const auto& c : cases) {
    TDBLogon logon("MsSql");
    TMsSqlLogonForm form(logon, "Dest");
    form.ServerBox()->setCurrentText(c.server);
    form.PortEdit()->setText(c.port);
    form.Connect();
    EXPECT_FALSE(form.Connecting()) << c.server << ":" << c.port;
    EXPECT_EQ(form.ErrorLabel()->text().toStdString(), c.message) << c.server << ":" << c.port;
    EXPECT_FALSE(logon.IsConnected());
  }
}

TEST_F(LogonDialogTest, SqliteNeedsAFileName) {
  TDBLogon logon("Sqlite");
  TSqliteLogonForm form(logon, "Source");
  form.FileEdit()->setText("  ");
  form.Connect();
  EXPECT_EQ(form.ErrorLabel()->text().toStdString(), "Please input Sqlite file name.");
}

TEST_F(LogonDialogTest, AFailedLogonShowsItsMessageInThePage) {
  TDBLogon sqlite("Sqlite");
  TSqliteLogonForm sqliteForm(sqlite, "Source");
  const std::string missing = dir_.File("no/such/folder/shop.db");
  sqliteForm.FileEdit()->setText(QString::fromStdString(missing));
  sqliteForm.Connect();
  ASSERT_TRUE(WaitForAnswer(sqliteForm));
  EXPECT_EQ(sqliteForm.StatusLabel()->text(), "Cannot Connect.");
  EXPECT_TRUE(sqliteForm.ErrorLabel()->text().endsWith(QString::fromStdString("  Sqlite file: " + missing)))
      << sqliteForm.ErrorLabel()->text().toStdString();
  EXPECT_FALSE(sqlite.IsConnected());

  TDBLogon mssql("MsSql");
  TMsSqlLogonForm mssqlForm(mssql, "Dest");
  mssqlForm.ServerBox()->setCurrentText("127.0.0.1");
  mssqlForm.PortEdit()->setText(QString::number(ClosedPort()));
  mssqlForm.AuthenticationBox()->setCurrentText(QString::fromUtf8(kSqlServerAuthentication.data()));
  mssqlForm.UserEdit()->setText("sa");
  mssqlForm.Connect();
  EXPECT_TRUE(mssqlForm.Connecting()) << "the logon runs on the worker";
  EXPECT_EQ(mssqlForm.StatusLabel()->text(), "Connecting ...");
  ASSERT_TRUE(WaitForAnswer(mssqlForm));
  EXPECT_EQ(mssqlForm.StatusLabel()->text(), "Cannot Connect.");
  EXPECT_FALSE(mssqlForm.ErrorLabel()->text().isEmpty());
  EXPECT_TRUE(mssql.GetLogonOption().GetRecentEntries().empty()) << "a failed logon is not remembered";
}

TEST_F(LogonDialogTest, SqlServerLogonListsDatabasesConnectsAndIsRemembered) {
  test::TdsTestServer server;
  TDBLogon logon("MsSql");
  auto* form = new TMsSqlLogonForm(logon, "Dest");
  std::unique_ptr<TMsSqlLogonForm> owner(form);
  form->InitForConnection();
  EXPECT_EQ(form->ServerBox()->currentText(), "localhost") << "no recent logon yet";
  form->ServerBox()->setCurrentText("127.0.0.1");
  form->PortEdit()->setText(QString::number(server.Port()));
  form->AuthenticationBox()->setCurrentText(QString::fromUtf8(kSqlServerAuthentication.data()));
  form->UserEdit()->setText(test::TdsTestServer::kUser);
  form->PasswordEdit()->setText(test::TdsTestServer::kPassword);

  bool listed = false;
  QObject::connect(form, &TMsSqlLogonForm::DatabasesListed, [&](bool ok) { listed = ok; });
  form->ListDatabases();
  ASSERT_TRUE(test::WaitFor([&] { return listed; })) << form->ErrorLabel()->text().toStdString();
  EXPECT_GE(form->DatabaseBox()->findText("master"), 0);
  EXPECT_FALSE(logon.IsConnected()) << "listing uses a connection of its own";

  form->Connect();
  ASSERT_TRUE(WaitForAnswer(*form));
  EXPECT_EQ(form->StatusLabel()->text(), "Connected.") << form->ErrorLabel()->text().toStdString();
  EXPECT_TRUE(logon.IsConnected());
  const auto recent = logon.GetLogonOption().GetRecentEntries();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(logon.GetLogonOption().ReadLastEntry("Dest"), recent.front());

  // The next dialog starts from the remembered logon.
  TDBLogon again("MsSql");
  TMsSqlLogonForm next(again, "Dest");
  next.InitForConnection();
  EXPECT_EQ(next.ServerBox()->currentText(), "127.0.0.1");
  EXPECT_EQ(next.PortEdit()->text(), QString::number(server.Port()));
  EXPECT_EQ(next.UserEdit()->text(), test::TdsTestServer::kUser);
  logon.Logoff();
}

TEST_F(LogonDialogTest, SqlServerPageShowsTheOptionsAuthentication) {
  struct Case {
    const char* auth;
    std::string_view shown;
    bool userEnabled;
  };
  const Case cases[] = {
      {"server", kSqlServerAuthentication, true},
      {"SQL Server Authentication", kSqlServerAuthentication, true},
      {"", kWindowsAuthentication, false},
      {"Windows Authentication", kWindowsAuthentication, false},
  };
  for (const auto& c : cases) {
    TDBLogon logon("MsSql");
    auto& option = dynamic_cast<TMsSqlDBLogonOption&>(logon.GetLogonOption());
    option.Server = "db1";
    option.Port = "1500";
    option.Authentication = c.auth;
    TMsSqlLogonForm form(logon, "Dest");
    form.InitForConnection();
    EXPECT_EQ(form.AuthenticationBox()->currentText().toStdString(), c.shown) << c.auth;
    EXPECT_EQ(form.UserEdit()->isEnabled(), c.userEnabled) << c.auth;
    EXPECT_EQ(form.ServerBox()->currentText(), "db1");
    EXPECT_EQ(form.PortEdit()->text(), "1500");
  }
}

TEST_F(LogonDialogTest, ALogonThroughAnSshTunnelIsRefusedNotMadeDirectly) {
  // The database server answers directly, but the logon asks for a tunnel whose SSH server is not
  // there: it fails instead of going around the tunnel.
  test::TdsTestServer server;
  TDBLogon logon("MsSql");
  TMsSqlLogonForm form(logon, "Dest");
  form.ServerBox()->setCurrentText("127.0.0.1");
  form.PortEdit()->setText(QString::number(server.Port()));
  form.AuthenticationBox()->setCurrentText("SQL Server Authentication");
  form.UserEdit()->setText(test::TdsTestServer::kUser);
  form.PasswordEdit()->setText(test::TdsTestServer::kPassword);
  TSSHLogonPage& ssh = *form.SSHPage();
  ssh.UseSSHBox()->setChecked(true);
  ssh.HostEdit()->setText("127.0.0.1");
  ssh.PortEdit()->setText(QString::number(ClosedPort()));
  ssh.AuthenticationBox()->setCurrentText(TSSHLogonPage::kAgent);
  form.Connect();
  ASSERT_TRUE(WaitForAnswer(form));
  EXPECT_EQ(form.StatusLabel()->text(), "Cannot Connect.");
  EXPECT_TRUE(form.ErrorLabel()->text().startsWith("At SSH connect: ")) << form.ErrorLabel()->text().toStdString();
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_FALSE(logon.Tunnel().Connected());
}

TEST_F(LogonDialogTest, TwoSideDialogNamesItsPagesByProvider) {
  TDBLogon source("Sqlite");
  TDBLogon target("MsSql");
  TDBToDBLogonForm dialog(source, target);
  EXPECT_EQ(dialog.windowTitle(), "Quarrow Logon");
  EXPECT_EQ(dialog.Pages()->tabText(0), "SQLite (Source)");
  EXPECT_EQ(dialog.Pages()->tabText(1), "SQL Server (Target)");
  EXPECT_EQ(dialog.SourceForm()->StatusLabel()->text(), "Not Connected.");
}

}  // namespace
}  // namespace quarrow::ui
