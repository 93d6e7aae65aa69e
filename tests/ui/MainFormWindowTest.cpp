// The main window's "Window" menu and log window, and running a saved session from its tab: the
// menu lists the open documents and moves between and closes them; "Show Log" shows the log and
// keeps up with lines logged from any thread; a session tab runs its session on the window's
// connections, showing the run's log lines, and refuses to run before logon.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <thread>

#include "base/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/ULogViewerForm.h"
#include "ui/UMainForm.h"
#include "ui/USessionDocument.h"
#include "ui/USqlForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

class MainFormWindowTest : public ::testing::Test {
 protected:
  test::Registered registered_;
  test::TempDir dir_;
  TDBObjectFactory source_{"Sqlite"};
  TDBObjectFactory target_{"MsSql"};

  static QStringList Entries(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << (action->isSeparator() ? "-" : action->text());
    return texts;
  }
  static QAction* Entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }
};

TEST_F(MainFormWindowTest, TheWindowMenuListsTheDocumentsAndMovesBetweenAndClosesThem) {
  TMainForm window(source_, target_);
  window.FillWindowMenu();
  QMenu& menu = *window.WindowMenu();
  EXPECT_EQ(Entries(menu), (QStringList{"&Next", "&Previous", "-", "C&lose", "Close &All"}));
  for (QAction* action : menu.actions()) EXPECT_FALSE(action->isEnabled() && !action->isSeparator()) << "no documents yet";

  window.OpenSqlWindow(false, "Source SQLite: Query");
  window.OpenSqlWindow(true, "Target SQL Server: Q&A");
  window.OpenSqlWindow(false, "Third");
  // A hidden window activates nothing by itself.
  window.Documents()->setActiveSubWindow(window.Documents()->subWindowList().back());
  window.FillWindowMenu();
  EXPECT_EQ(Entries(menu), (QStringList{"&Next", "&Previous", "-", "C&lose", "Close &All", "-",
                                        "&1 Source SQLite: Query", "&2 Target SQL Server: Q&&A", "&3 Third"}));
  EXPECT_TRUE(Entry(menu, "&3 Third")->isChecked()) << "the active document is checked";
  EXPECT_TRUE(Entry(menu, "&Next")->isEnabled());

  Entry(menu, "&1 Source SQLite: Query")->trigger();
  EXPECT_EQ(window.Documents()->activeSubWindow()->windowTitle(), "Source SQLite: Query");
  Entry(menu, "&Next")->trigger();
  EXPECT_EQ(window.Documents()->activeSubWindow()->windowTitle(), "Target SQL Server: Q&A");
  Entry(menu, "&Previous")->trigger();
  EXPECT_EQ(window.Documents()->activeSubWindow()->windowTitle(), "Source SQLite: Query");

  Entry(menu, "C&lose")->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return window.Documents()->subWindowList().size() == 2; }));
  window.FillWindowMenu();
  EXPECT_EQ(Entry(menu, "&1 Source SQLite: Query"), nullptr);
  Entry(menu, "Close &All")->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return window.Documents()->subWindowList().isEmpty(); }));
  window.FillWindowMenu();
  EXPECT_FALSE(Entry(menu, "&Next")->isEnabled());
}

TEST_F(MainFormWindowTest, ShowLogShowsTheLogAndKeepsUpWithLinesFromAnyThread) {
  TMainForm window(source_, target_);
  TLog::Global().Info("logged before the log window");
  TLogViewerForm* log = window.ShowLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->windowTitle(), "Log");
  EXPECT_TRUE(log->Memo()->isReadOnly());
  EXPECT_EQ(window.ShowLog(), log) << "one log window";
  EXPECT_EQ(log->Memo()->toPlainText().contains("logged before the log window"),
            QString::fromStdString(TDebugHelper::GetDebugLog()).contains("logged before the log window"))
      << "the debug memory log as it stands";

  std::thread worker([] { TLog::Global().Error("from a worker thread"); });
  worker.join();
  TLog::Global().Debug("from the window's thread");
  ASSERT_TRUE(test::WaitFor([&] { return log->Memo()->toPlainText().contains("from the window's thread"); }));
  const QString text = log->Memo()->toPlainText();
  EXPECT_TRUE(text.contains("[error]\tfrom a worker thread")) << text.toStdString();
  EXPECT_LT(text.indexOf("from a worker thread"), text.indexOf("from the window's thread"));
}

TEST_F(MainFormWindowTest, ASessionTabRunsItsSessionOnTheWindowsConnections) {
  test::TdsTestServer server;
  const std::string path = dir_.File("people.uld");
  test::WriteBytes(path, "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceTable=people\n"
                         "DestSchema=dbo\nDestTable=people\nLoadType=0\nErrorsToAllow=0\n");
  TMainForm window(source_, target_);
  TSessionDocument* document = window.OpenSessionFile(QString::fromStdString(path));
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->RunButton()->isVisibleTo(document));
  EXPECT_FALSE(document->Run()) << "not before logon";
  EXPECT_TRUE(document->RunStatus()->text().startsWith("Not logged on")) << document->RunStatus()->text().toStdString();

  {
    auto db = test::SqliteConnection(dir_.File("shop.db"));
    db->Open();
    db->ExecSQL("create table people (id integer primary key, name text)");
    db->ExecSQL("insert into people values (1, 'Ann'), (2, 'Bo'), (3, NULL)");
  }
  source_.GetLogon().LogonFromCmd({{"sqlite_database", dir_.File("shop.db")}});
  target_.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                   {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                   {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
  target_.GetConnection().ExecSQL("create table dbo.people (id int not null primary key, name nvarchar(20))");

  bool ended = false;
  bool succeeded = false;
  QObject::connect(document, &TSessionDocument::RunEnded, [&](bool ok) { ended = true, succeeded = ok; });
  ASSERT_TRUE(document->Run());
  EXPECT_FALSE(document->RunButton()->isEnabled()) << "one run at a time";
  ASSERT_TRUE(test::WaitFor([&] { return ended; }, 60000));
  EXPECT_TRUE(succeeded) << document->RunLog()->toPlainText().toStdString();
  EXPECT_EQ(document->RunStatus()->text(), "Finished");
  EXPECT_TRUE(document->RunButton()->isEnabled());
  EXPECT_FALSE(document->RunLog()->toPlainText().isEmpty()) << "the run's log lines show in the tab";
  {
    // Closed before the logoff below closes its connection.
    TUniQuery count(&target_.GetConnection());
    count.SQL = "select count(*) from dbo.people";
    count.Open();
    EXPECT_EQ(count.AsString(0), "3");
  }
  window.Logoff();
}

}  // namespace
}  // namespace quarrow::ui
