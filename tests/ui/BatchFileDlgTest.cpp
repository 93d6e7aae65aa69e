// The batch-file dialog: names proposed for a session, logons shown without their password,
// each refusal before anything is written, a script that stores both logons in the session
// and, run as cron would run it, lands the rows in the TDS test server, and "Create && Schedule
// Task" through the task list and its wizard into a stand-in crontab.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QTreeWidget>
#include <string>
#include <vector>

#include "base/UMyIniFile.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "db/UMsSqlDBLogonOption.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "support/FakeSchedulerPrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/ULogonBatchFileCreateDlg.h"
#include "ui/UTaskListForm.h"
#include "ui/UTaskWizard.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

class BatchFileDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      auto db = test::SqliteConnection(dir.File("shop.db"));
      db->Open();
      db->ExecSQL("create table people (id integer primary key, name text)");
      db->ExecSQL("insert into people values (1, 'Ann'), (2, 'Bo'), (3, 'Cy')");
    }
    sourceOption().LoadFromParams({{"sqlite_database", dir.File("shop.db")}});
    targetOption().LoadFromParams({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                   {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                   {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
    target.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                    {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                    {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
    target.GetConnection().ExecSQL("create table dbo.people (id int, name nvarchar(20))");
    // A session as the window saves it: no logons yet.
    test::WriteBytes(session, "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceTable=people\n"
                              "DestSchema=dbo\nDestTable=people\nLoadType=0\nErrorsToAllow=0\n");
  }

  TDBLogonOption& sourceOption() { return source.GetLogon().GetLogonOption(); }
  TDBLogonOption& targetOption() { return target.GetLogon().GetLogonOption(); }

  std::unique_ptr<TLogonBatchFileCreateDlg> NewDialog() {
    auto dialog = std::make_unique<TLogonBatchFileCreateDlg>(&sourceOption(), &targetOption());
    dialog->ProgramPath = QUARROW_BINARY;
    dialog->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    dialog->OnOpenFile = [this](const std::string& file) { opened.push_back(file); };
    return dialog;
  }

  test::Registered registered;
  test::TempDir dir;
  test::TdsTestServer server;
  TDBObjectFactory source{"Sqlite"};
  TDBObjectFactory target{"MsSql"};
  std::string session = dir.File("a.uld");
  std::vector<std::string> messages;
  std::vector<std::string> opened;
};

TEST_F(BatchFileDlgTest, ProposesNamesBesideTheSessionAndHidesThePassword) {
  auto dialog = NewDialog();
  EXPECT_EQ(dialog->windowTitle(), "Create Batch File");
  EXPECT_EQ(dialog->ScheduleButton()->text(), "Create && Schedule Task");
  dialog->SetSessionFile(session);
  EXPECT_EQ(dialog->SessionEdit()->text().toStdString(), session);
  EXPECT_EQ(dialog->LogEdit()->text().toStdString(), dir.File("a.log"));
  EXPECT_EQ(dialog->BatchEdit()->text().toStdString(), dir.File("a.sh"));

  const std::string shown = dialog->TargetText()->text().toStdString();
  EXPECT_EQ(shown.find(test::TdsTestServer::kPassword), std::string::npos) << shown;
  EXPECT_NE(shown.find("mssql_password=******"), std::string::npos) << shown;
  EXPECT_NE(shown.find("mssql_server=127.0.0.1"), std::string::npos) << "the rest as it is: " << shown;
  EXPECT_NE(dialog->SourceText()->text().indexOf("shop.db"), -1);
  auto* targetBox = qobject_cast<QGroupBox*>(dialog->TargetText()->parentWidget());
  ASSERT_NE(targetBox, nullptr);
  EXPECT_EQ(targetBox->title(), "SQL Server (Target DB)");
}

TEST_F(BatchFileDlgTest, EachRefusalWritesNothing) {
  struct Case {
    const char* what;
    std::string session, log, batch;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no session", "", "a.log", "a.sh", "Please enter sessoin file name."},
      {"no log even with a session", session, " ", "a.sh", "Please enter log file name."},
      {"no script", session, "a.log", "", "Please enter batch file name."},
      {"a session that is not there", dir.File("gone.uld"), "a.log", dir.File("a.sh"),
       "session file not found: " + dir.File("gone.uld")},
  };
  for (const Case& c : cases) {
    messages.clear();
    auto dialog = NewDialog();
    dialog->SessionEdit()->setText(QString::fromStdString(c.session));
    dialog->LogEdit()->setText(QString::fromStdString(c.log));
    dialog->BatchEdit()->setText(QString::fromStdString(c.batch));
    dialog->OkButton()->click();
    EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.what << ": the dialog stays";
    EXPECT_FALSE(FileExists(dir.File("a.sh"))) << c.what;
  }
  // A logon that cannot be used is named before the files.
  dynamic_cast<TMsSqlDBLogonOption&>(targetOption()).Server.clear();
  messages.clear();
  auto dialog = NewDialog();
  dialog->SetSessionFile(session);
  dialog->OkButton()->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], targetOption().ErrorMessage);
  EXPECT_FALSE(FileExists(dir.File("a.sh")));
  EXPECT_EQ(test::ReadBytes(session).find("TargetDB"), std::string::npos);
}

TEST_F(BatchFileDlgTest, OkWritesAScriptThatRunsTheSessionUnattended) {
  auto dialog = NewDialog();
  dialog->SetSessionFile(session);
  dialog->OkButton()->click();
  const std::string script = dir.File("a.sh");
  EXPECT_EQ(messages, std::vector<std::string>{"File " + script + " Created."});
  EXPECT_EQ(opened, std::vector<std::string>{script});
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  const std::vector<std::string> lines = SplitLines(test::ReadBytes(script));
  ASSERT_EQ(lines.size(), 2u) << "#!/bin/sh and one command line";
  EXPECT_EQ(lines[1], ShellQuote(QUARROW_BINARY) + "  " + ShellQuote("session=" + session) + " " +
                          ShellQuote("logfile=" + dir.File("a.log")));
  TMyIniFile ini(session);
  EXPECT_TRUE(ini.SectionExists("SourceDB"));
  EXPECT_TRUE(ini.SectionExists("TargetDB"));
  EXPECT_EQ(test::ReadBytes(script).find(test::TdsTestServer::kPassword), std::string::npos) << "no password in the script";

  // Run from elsewhere, as cron runs it: every name in it is absolute.
  const ProgramResult run = RunProgram({"/bin/sh", "-c", "cd / && " + ShellQuote(script)});
  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_EQ(test::QueryRows(target.GetConnection(), "select count(*) from dbo.people"), (test::Rows{{"3"}}));
  EXPECT_NE(test::ReadBytes(dir.File("a.log")).find("End Convert"), std::string::npos);
}

TEST_F(BatchFileDlgTest, ScheduleHandsTheNewScriptOnAndTaskModeNamesATaskFile) {
  auto dialog = NewDialog();
  std::vector<std::string> scheduled;
  dialog->OnSchedule = [&](const std::string& script) { scheduled.push_back(script); };
  dialog->SetMode("TASK");
  dialog->SetSessionFile(session);
  dialog->ScheduleButton()->click();
  EXPECT_EQ(scheduled, std::vector<std::string>{dir.File("a.sh")});
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_NE(test::ReadBytes(dir.File("a.sh")).find(ShellQuote("task=" + session)), std::string::npos);
}

TEST_F(BatchFileDlgTest, CreateAndScheduleTaskPutsTheNewScriptIntoTheScheduler) {
  // cron through a stand-in: the user's crontab is never read or written.
  const test::FakeCrontab crontab = test::WriteFakeCrontab(dir);
  const test::FakeSystemctl systemctl = test::WriteFakeSystemctl(dir);
  test::ScopedEnvironment env({{"QUARROW_CRONTAB", crontab.program}, {"QUARROW_SYSTEMCTL", systemctl.program}});
  const std::string script = dir.File("a.sh");
  auto dialog = NewDialog();
  dialog->SetSessionFile(session);

  // Both windows are modal: each is answered from the event loop the one before it runs.
  QString prefilled;
  bool wizardDone = false;
  QStringList listed;
  std::vector<std::string> shown;  // message boxes, which a good run never raises
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      shown.push_back(box->text().toStdString());
      box->reject();
    } else if (auto* wizard = qobject_cast<TTaskWizard*>(modal); wizard != nullptr && !wizardDone) {
      wizardDone = true;
      prefilled = wizard->ApplicationEdit()->text();
      wizard->Next();
      wizard->NameEdit()->setText("shop-nightly");
      wizard->KindList()->setCurrentRow(1);  // "Daily"
      wizard->Next();
      wizard->TimeEdit()->setTime(QTime(3, 15));
      wizard->Next();
      wizard->Next();  // "&Finish"
    } else if (auto* tasks = qobject_cast<TTaskListForm*>(modal); tasks != nullptr && wizardDone && !tasks->Busy()) {
      for (int i = 0; i < tasks->List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tasks->List()->topLevelItem(i);
        listed << row->text(TTaskListForm::kName) + " " + row->text(TTaskListForm::kSchedule) + " " +
                      row->text(TTaskListForm::kScript);
      }
      if (!listed.isEmpty()) tasks->close();
    }
  });
  driver.start();
  QTimer giveUp;  // a window that never came: what is open is closed rather than hang
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    shown.push_back("gave up waiting");
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != dialog.get()) modal->close();
  });
  giveUp.start(60000);
  dialog->ScheduleButton()->click();
  driver.stop();
  giveUp.stop();

  EXPECT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(prefilled.toStdString(), script) << "the wizard starts with the new script";
  EXPECT_EQ(listed, QStringList{"shop-nightly every day at 03:15 " + QString::fromStdString(script)});
  EXPECT_EQ(test::ReadBytes(crontab.table), "# quarrow:shop-nightly every day at 03:15\n15 3 * * * '" + script + "'\n");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(messages.empty()) << messages[0];
}

}  // namespace
}  // namespace quarrow::ui
