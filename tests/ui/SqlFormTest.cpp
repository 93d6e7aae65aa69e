// The SQL window on each side: a script's counts and its last result, an error in red with the
// window still usable, a selection runs alone, PRINT reaches the messages, Stop ends a long
// statement and the window runs the next one; the main window opens SQL windows from its actions
// and "View Table Data" runs "select * from" the chosen table.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>
#include <functional>
#include <memory>

#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "platform/MruList.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBTreeModel.h"
#include "ui/UMainForm.h"
#include "ui/UResultModel.h"
#include "ui/USqlForm.h"
#include "ui/USqlHighlighter.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

struct Side {
  const char* name;
  std::function<std::unique_ptr<TUniConnection>()> settings;
  const char* separator;   // between a script's statements
  const char* longQuery;   // runs far longer than any test
};

class SqlFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
  }

  std::vector<Side> Sides() {
    return {{"SQLite", [this] { return test::SqliteConnection(dir_.File("sql.db")); }, ";\n",
             "select count(*) from t a, t b, t c, t d, t e, t f, t g, t h"},
            {"SQL Server",
             [this] {
               return test::TestServerConnection(server_);
             },
             "\nGO\n", "select x.a from t x, t b, t c, t d, t e, t f, t g"}};
  }

  static bool Run(TSqlForm& form, const QString& text) {
    form.SetSql(text);
    form.RunSql();
    return test::WaitFor([&] { return !form.Running() && !form.Model()->Fetching(); });
  }

  test::TempDir dir_;
  test::TdsTestServer server_;
};

TEST_F(SqlFormTest, AScriptShowsItsCountsAndTheLastResultAndAnErrorLeavesTheWindowUsable) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    TSqlForm form(*settings);
    const QString sep = side.separator;
    ASSERT_TRUE(Run(form, "create table t (a int, b varchar(5))" + sep + "insert into t values (1, 'x'), (2, NULL)" +
                              sep + "select a, b from t order by a"));
    EXPECT_FALSE(form.Messages()->toPlainText().contains("Executing...")) << "the first line goes once the run ends";
    EXPECT_TRUE(form.Panes()->currentWidget()->isAncestorOf(form.Grid())) << "the result pane is shown";
    ASSERT_EQ(form.Model()->rowCount(), 2);
    EXPECT_EQ(form.Model()->index(1, 1).data().toString(), TResultModel::kNullText);

    ASSERT_TRUE(Run(form, "  SELECT a FROM t WHERE a = 2"));
    EXPECT_TRUE(form.StatusText().startsWith("1 record(s)  ")) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusText().endsWith(" second(s)"));
    // SQL Server counts no ordered derived table: the rows read to their end give the count.
    ASSERT_TRUE(Run(form, "select a from t order by a"));
    EXPECT_TRUE(form.StatusText().startsWith("2 record(s)  ")) << form.StatusText().toStdString();

    ASSERT_TRUE(Run(form, "insert into t values (3, 'y')" + sep + "update t set b = 'z'"));
    EXPECT_EQ(form.Panes()->currentWidget(), form.Messages());
    EXPECT_TRUE(form.Messages()->toPlainText().contains("4 Affected")) << form.Messages()->toPlainText().toStdString();
    EXPECT_TRUE(form.Messages()->toPlainText().contains(" seconds. "));

    ASSERT_TRUE(Run(form, "insert into t values (4, 'w')" + sep + "select * from no_such_table" + sep +
                              "insert into t values (5, 'v')"));
    EXPECT_TRUE(form.Messages()->toPlainText().contains("no_such_table")) << form.Messages()->toPlainText().toStdString();
    EXPECT_TRUE(form.Messages()->document()->toHtml().contains("#c00000")) << "the error is red";
    EXPECT_EQ(form.Panes()->currentWidget(), form.Messages());

    ASSERT_TRUE(Run(form, "select count(*) from t"));
    EXPECT_EQ(form.Model()->index(0, 0).data().toString(), "4") << "the failing statement ended the script";
    EXPECT_TRUE(form.RunAction()->isEnabled());
  }
}

// The line SQL Server names is a line of its batch; the window tells the editor's line, whether the
// whole text ran or only a selection further down, and DEFINE lines keep their places.
TEST_F(SqlFormTest, AnErrorNamesTheEditorsLine) {
  auto settings = Sides()[1].settings();
  TSqlForm form(*settings);
  int errorLine = 0;
  QObject::connect(form.Model(), &TResultModel::Finished, [&](const TRunSummary& s) { errorLine = s.ErrorLine; });
  const QString text = "DEFINE t = no_such\ncreate table ok1 (a int)\nGO\nselect 2\nselect * from &&t\n";
  ASSERT_TRUE(Run(form, text));
  EXPECT_EQ(errorLine, 5);
  EXPECT_TRUE(form.Messages()->toPlainText().contains("Line 5: ")) << form.Messages()->toPlainText().toStdString();

  // Only the last two lines: one query starting on line 4.
  form.SetSql("select 1\nGO\nselect 2 as a\nselect * from no_such");
  QTextCursor cursor(form.Editor()->document()->findBlockByNumber(2));
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  form.Editor()->setTextCursor(cursor);
  form.RunSql();
  ASSERT_TRUE(test::WaitFor([&] { return !form.Running() && !form.Model()->Fetching(); }));
  EXPECT_EQ(errorLine, 4);
  EXPECT_TRUE(form.Messages()->toPlainText().contains("Line 4: ")) << form.Messages()->toPlainText().toStdString();
}

TEST_F(SqlFormTest, EveryThousandRowsChangedShowsWhileTheScriptRuns) {
  auto settings = Sides()[0].settings();
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "create table c (a int)"));
  QList<qint64> shown;
  QObject::connect(form.Model(), &TResultModel::Progress, [&](qint64 total) {
    shown << total;
    EXPECT_EQ(form.Messages()->document()->firstBlock().text(), QString("Executing... %1 Affected").arg(total));
  });
  // One transaction: a disk sync per statement would only make the test slow.
  QString inserts = "begin;\n";
  for (int i = 0; i < 2500; ++i) inserts += QString("insert into c values (%1);\n").arg(i);
  inserts += "commit;";
  ASSERT_TRUE(Run(form, inserts));
  EXPECT_EQ(shown, (QList<qint64>{1000, 2000}));
  EXPECT_TRUE(form.Messages()->toPlainText().startsWith("2500 Affected\n")) << form.Messages()->toPlainText().toStdString();

  shown.clear();
  ASSERT_TRUE(Run(form, "update c set a = a + 1"));
  EXPECT_TRUE(shown.isEmpty()) << "one statement of 2500 rows is no thousand steps";
  EXPECT_TRUE(form.Messages()->toPlainText().startsWith("2500 Affected")) << form.Messages()->toPlainText().toStdString();
}

TEST_F(SqlFormTest, OnlyTheSelectedStatementRuns) {
  auto settings = Sides()[0].settings();
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "create table s (a int)"));
  form.SetSql("insert into s values (1);\ninsert into s values (2);");
  QTextCursor cursor = form.Editor()->textCursor();
  cursor.setPosition(form.Editor()->toPlainText().indexOf("insert into s values (2)"));
  cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  form.Editor()->setTextCursor(cursor);
  form.RunSql();
  ASSERT_TRUE(test::WaitFor([&] { return !form.Running(); }));
  ASSERT_TRUE(Run(form, "select a from s"));
  ASSERT_EQ(form.Model()->rowCount(), 1);
  EXPECT_EQ(form.Model()->index(0, 0).data().toString(), "2");
}

TEST_F(SqlFormTest, DefinedValuesAndMacrosFillTheScript) {
  auto settings = Sides()[0].settings();
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "create table users (id int, name text);\ninsert into users values (1, 'a'), (2, '')"));
  QStringList asked;
  form.MacroValue = [&](const QString& name) {
    asked << name;
    return QString();  // as Cancel answers
  };
  ASSERT_TRUE(Run(form, "DEFINE t = users\nselect id from &&t where name = '&x'"));
  EXPECT_TRUE(asked.isEmpty()) << "a macro inside a text is text";
  ASSERT_EQ(form.Model()->rowCount(), 0) << form.Messages()->toPlainText().toStdString();
  ASSERT_TRUE(Run(form, "DEFINE t = users\nselect id from &&t where id = 2&x or id = 3&x"));
  EXPECT_EQ(asked, QStringList{"x"}) << "asked once";
  ASSERT_EQ(form.Model()->rowCount(), 1) << form.Messages()->toPlainText().toStdString();
  EXPECT_EQ(form.Model()->index(0, 0).data().toString(), "2");
  EXPECT_TRUE(form.Editor()->toPlainText().startsWith("DEFINE t = users")) << "the editor keeps its text";
}

TEST_F(SqlFormTest, SqlFilesSaveAndLoadAndJoinTheRecentList) {
  auto settings = Sides()[0].settings();
  TSqlForm form(*settings);
  form.SetSql(QString::fromUtf8("select 'Grüße';\n-- second line"));
  const QString path = QString::fromStdString(dir_.File("query.sql"));
  form.SaveFile(path);
  TSqlForm other(*settings);
  other.LoadFile(path);
  EXPECT_EQ(other.Editor()->toPlainText(), form.Editor()->toPlainText());
  ASSERT_FALSE(MruList(TSqlForm::kSqlFileListKey).Items().empty());
  EXPECT_EQ(MruList(TSqlForm::kSqlFileListKey).Items().front(), path.toStdString());
  EXPECT_THROW(other.LoadFile(path + ".missing"), std::runtime_error);
  EXPECT_EQ(other.Editor()->toPlainText(), form.Editor()->toPlainText()) << "a failed load keeps the text";
}

TEST_F(SqlFormTest, CopyTakesWhatIsSelected) {
  auto settings = Sides()[0].settings();
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "select 1 as a, 'x' as b union all select 2, NULL"));
  ASSERT_EQ(form.Model()->rowCount(), 2);
  QTableView& grid = *form.Grid();
  EXPECT_EQ(form.GridText(), "") << "nothing before a selection";
  grid.selectColumn(1);
  EXPECT_EQ(form.GridText(), "b\nx\n\n");
  grid.selectRow(0);
  EXPECT_EQ(form.GridText(), "1\tx");
  grid.clearSelection();
  grid.setCurrentIndex(form.Model()->index(1, 0));
  EXPECT_EQ(form.GridText(), "2");
  grid.selectAll();
  EXPECT_EQ(form.GridText(), "a\tb\n1\tx\n2\t\n");
}

TEST_F(SqlFormTest, PrintMessagesShowInTheMessages) {
  auto settings = Sides()[1].settings();
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "PRINT 'hello from the server'"));
  EXPECT_TRUE(form.Messages()->toPlainText().contains("hello from the server")) << form.Messages()->toPlainText().toStdString();
}

TEST_F(SqlFormTest, StopEndsALongStatementAndTheWindowRunsTheNextOne) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    TSqlForm form(*settings);
    std::string rows = "insert into t values (1)";
    for (int i = 2; i <= 16; ++i) rows += ",(" + std::to_string(i) + ")";
    ASSERT_TRUE(Run(form, "create table t (a int)" + QString(side.separator) + QString::fromStdString(rows)));

    form.SetSql(side.longQuery);
    form.RunSql();
    EXPECT_TRUE(form.Running());
    EXPECT_TRUE(form.StopAction()->isEnabled());
    // The window keeps answering while the statement runs.
    ASSERT_TRUE(test::WaitFor([] { return true; }));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.Running()) << "the statement runs far longer than this";
    form.StopAction()->trigger();
    ASSERT_TRUE(test::WaitFor([&] { return !form.Running(); }, 10000)) << "Stop did not end the statement";
    EXPECT_TRUE(form.Messages()->toPlainText().contains("Stopped")) << form.Messages()->toPlainText().toStdString();
    EXPECT_FALSE(form.StopAction()->isEnabled());

    ASSERT_TRUE(Run(form, "select count(*) from t"));
    EXPECT_EQ(form.Model()->index(0, 0).data().toString(), "16");
  }
}

TEST_F(SqlFormTest, TheHighlighterMarksKeywordsTextsCommentsAndNumbers) {
  QPlainTextEdit editor;
  TSqlHighlighter highlighter(editor.document());
  editor.setPlainText("select 'it''s' -- note\nfrom t where n = 42 /* a\nblock */ and x");
  struct Case {
    int block;
    QString token;
    const QTextCharFormat* expected;  // nullptr: plain
  };
  const std::vector<Case> cases = {
      {0, "select", &highlighter.KeywordFormat()}, {0, "'it''s'", &highlighter.StringFormat()},
      {0, "-- note", &highlighter.CommentFormat()}, {1, "from", &highlighter.KeywordFormat()},
      {1, "t", nullptr},                            {1, "42", &highlighter.NumberFormat()},
      {1, "/* a", &highlighter.CommentFormat()},    {2, "block */", &highlighter.CommentFormat()},
      {2, "and", &highlighter.KeywordFormat()},     {2, "x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token.toStdString());
    const QTextBlock block = editor.document()->findBlockByNumber(c.block);
    const int at = static_cast<int>(block.text().lastIndexOf(c.token));
    ASSERT_GE(at, 0);
    QTextCharFormat found;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      if (range.start <= at && at < range.start + range.length) found = range.format;
    }
    if (c.expected == nullptr) {
      EXPECT_FALSE(found.hasProperty(QTextFormat::ForegroundBrush));
    } else {
      EXPECT_EQ(found.foreground(), c.expected->foreground());
    }
  }
}

TEST_F(SqlFormTest, TheMainWindowOpensSqlWindowsAndViewTableDataRunsTheTable) {
  TDBObjectFactory source("Sqlite");
  TDBObjectFactory target("MsSql");
  TMainForm window(source, target);
  for (QAction* action : window.SqlActions()) EXPECT_FALSE(action->isEnabled()) << "not before logon";
  {
    auto db = test::SqliteConnection(dir_.File("shop.db"));
    db->Open();
    db->ExecSQL("create table customers (id int, name text)");
    db->ExecSQL("insert into customers values (1, 'Ann'), (2, 'Bo')");
  }
  source.GetLogon().LogonFromCmd({{"sqlite_database", dir_.File("shop.db")}});
  target.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server_.Port())},
                                  {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                  {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
  window.ShowLoggedOn();
  for (QAction* action : window.SqlActions()) EXPECT_TRUE(action->isEnabled());

  window.SqlActions()[1]->trigger();
  ASSERT_EQ(window.Documents()->subWindowList().size(), 1);
  EXPECT_EQ(window.Documents()->subWindowList().front()->windowTitle(), "Target SQL Server: Query");

  // "View Table Data" needs a table or a view.
  TDBTreeModel* model = window.SourceView()->Model();
  const QModelIndex tables = model->index(0, 0, model->index(0, 0));
  model->fetchMore(tables);
  ASSERT_TRUE(test::WaitFor([&] { return model->index(0, 0, tables).data().toString() == "customers"; }));
  QString schema, name;
  QObject::connect(window.SourceView(), &TDBObjectView::ViewTableDataRequested,
                   [&](const QString& s, const QString& n) { schema = s, name = n; });
  window.SourceView()->Tree()->setCurrentIndex(model->index(0, 0, tables));
  window.SourceView()->ViewDataAction()->trigger();
  EXPECT_EQ(name, "customers");
  ASSERT_EQ(window.Documents()->subWindowList().size(), 2);
  auto* form = qobject_cast<TSqlForm*>(window.Documents()->subWindowList().back()->widget());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Source SQLite: select * from [customers]");
  ASSERT_TRUE(test::WaitFor([&] { return !form->Running() && form->Model()->rowCount() == 2; }));
  EXPECT_EQ(form->Model()->index(1, 1).data().toString(), "Bo");

  window.Logoff();
  EXPECT_TRUE(window.Documents()->subWindowList().isEmpty()) << "a logoff closes the SQL windows";
}

}  // namespace
}  // namespace quarrow::ui
