// The SQL window's grid beyond showing rows: a table's rows (with its key in the result) take typed
// and pasted changes that wait, shaded, until Post writes them; a change the database refuses is
// said in red with an empty line after it and the row goes back; other results stay read only and
// say why. Long texts and binary values open whole in the text viewer, and NULL looks the same in
// the wizards' sample grids as in the result grid.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <functional>
#include <memory>

#include "app/UClassRegistrations.h"
#include "db/UniConnection.h"
#include "session/UTableSourceOptions.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UCellText.h"
#include "ui/UResultModel.h"
#include "ui/USampleGrid.h"
#include "ui/USqlForm.h"
#include "ui/UTextViewerForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

struct Side {
  const char* name;
  std::function<std::unique_ptr<TUniConnection>()> settings;
  const char* table;  // how a select names the table
};

class SqlGridEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UiApplication();
    RegisterProgramClasses();
  }

  std::vector<Side> Sides() {
    return {{"SQLite", [this] { return test::SqliteConnection(dir_.File("edit.db")); }, "people"},
            {"SQL Server", [this] { return test::TestServerConnection(server_); }, "[dbo].[people]"}};
  }

  static void Exec(TUniConnection& settings, const std::vector<std::string>& statements) {
    TUniConnection c;
    c.AssignSettings(settings);
    c.Open();
    for (const auto& s : statements) c.ExecSQL(s);
  }

  static bool Run(TSqlForm& form, const QString& text) {
    form.SetSql(text);
    form.RunSql();
    return test::WaitFor([&] { return !form.Running() && !form.Model()->Fetching(); });
  }

  static bool Post(TSqlForm& form) {
    form.PostAction()->trigger();
    return test::WaitFor([&] { return !form.Model()->Posting(); });
  }

  test::TempDir dir_;
  test::TdsTestServer server_;
};

TEST_F(SqlGridEditTest, TypedAndPastedChangesWaitUntilPostWritesThemByTheKey) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    Exec(*settings, {"create table people (id int not null primary key, name varchar(20) not null, note varchar(20))",
                     "insert into people values (1, 'Ann', 'a'), (2, 'Bob', NULL), (3, 'Cy', 'c')"});
    TSqlForm form(*settings);
    ASSERT_TRUE(Run(form, QString("select id, name, note from ") + side.table + " order by id"));
    TResultModel& model = *form.Model();
    ASSERT_TRUE(model.Editable()) << model.ReadOnlyReason().toStdString();
    EXPECT_FALSE(form.PostAction()->isEnabled()) << "nothing to post yet";

    ASSERT_TRUE(model.setData(model.index(0, 1), "Anne", Qt::EditRole));
    form.Grid()->setCurrentIndex(model.index(1, 2));
    QGuiApplication::clipboard()->setText("pasted");
    form.PasteAction()->trigger();
    EXPECT_EQ(model.index(1, 2).data().toString(), "pasted");
    EXPECT_TRUE(model.index(1, 2).data(Qt::BackgroundRole).isValid()) << "a pending change is shaded";
    EXPECT_EQ(model.PendingRows(), 2);
    EXPECT_EQ(form.NavigatorText(), "2 row(s) changed, not posted");
    // Setting a NULL: the text a NULL shows.
    ASSERT_TRUE(model.setData(model.index(2, 2), TResultModel::kNullText, Qt::EditRole));

    ASSERT_TRUE(Post(form));
    EXPECT_EQ(model.PendingRows(), 0);
    EXPECT_FALSE(model.index(1, 2).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.index(0, 1).data().toString(), "Anne") << "the grid keeps what was written";
    EXPECT_EQ(model.index(2, 2).data().toString(), TResultModel::kNullText);

    ASSERT_TRUE(Run(form, QString("select id, name, note from ") + side.table + " order by id"));
    EXPECT_EQ(model.index(0, 1).data().toString(), "Anne");
    EXPECT_EQ(model.index(1, 2).data().toString(), "pasted");
    EXPECT_EQ(model.index(2, 2).data().toString(), TResultModel::kNullText);
    EXPECT_EQ(model.index(2, 1).data().toString(), "Cy") << "only the changed columns were written";

    // Cancel forgets.
    ASSERT_TRUE(model.setData(model.index(0, 1), "Zed", Qt::EditRole));
    form.CancelEditAction()->trigger();
    EXPECT_EQ(model.index(0, 1).data().toString(), "Anne");
    EXPECT_EQ(model.PendingRows(), 0);
  }
}

TEST_F(SqlGridEditTest, ARefusedUpdateIsSaidInRedAndItsRowGoesBack) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    Exec(*settings, {"create table people (id int not null primary key, name varchar(20) not null)",
                     "insert into people values (1, 'Ann'), (2, 'Bob')"});
    TSqlForm form(*settings);
    ASSERT_TRUE(Run(form, QString("select * from ") + side.table + " order by id"));
    TResultModel& model = *form.Model();
    ASSERT_TRUE(model.setData(model.index(0, 1), TResultModel::kNullText, Qt::EditRole));  // NOT NULL
    ASSERT_TRUE(model.setData(model.index(1, 1), "Bo", Qt::EditRole));
    ASSERT_TRUE(Post(form));
    const QString messages = form.Messages()->toPlainText();
    EXPECT_TRUE(messages.contains("name", Qt::CaseInsensitive) || messages.contains("NULL")) << messages.toStdString();
    EXPECT_TRUE(messages.endsWith("\n")) << "an empty line after the message: " << messages.toStdString();
    EXPECT_TRUE(form.Messages()->document()->toHtml().contains("#c00000"));
    EXPECT_EQ(model.index(0, 1).data().toString(), "Ann") << "the refused change is abandoned";
    EXPECT_EQ(model.index(1, 1).data().toString(), "Bo") << "the other row was written";
    EXPECT_EQ(model.PendingRows(), 0);
  }
}

TEST_F(SqlGridEditTest, ResultsThatAreNotOneTablesKeyedRowsStayReadOnlyAndSayWhy) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto settings = side.settings();
    Exec(*settings, {"create table people (id int not null primary key, name varchar(20))",
                     "create table loose (a int, b varchar(5))", "insert into people values (1, 'Ann')",
                     "insert into loose values (1, 'x')"});
    TSqlForm form(*settings);
    struct Case {
      QString sql;
      const char* reasonPart;
    };
    const Case cases[] = {{"select p.name, l.b from people p join loose l on l.a = p.id", "one table"},
                          {"select * from loose", "no primary key"},
                          {"select name from people", "key column"},
                          {"select count(*) from people", "key column"}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql.toStdString());
      ASSERT_TRUE(Run(form, c.sql));
      TResultModel& model = *form.Model();
      ASSERT_GT(model.rowCount(), 0);
      EXPECT_FALSE(model.Editable());
      EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
      EXPECT_FALSE(model.setData(model.index(0, 0), "9", Qt::EditRole));
      EXPECT_TRUE(form.NavigatorText().startsWith("Read only: ")) << form.NavigatorText().toStdString();
      EXPECT_TRUE(form.NavigatorText().contains(c.reasonPart)) << form.NavigatorText().toStdString();
      EXPECT_FALSE(form.PasteAction()->isEnabled());
    }
  }
}

// A batch answering with several result sets shows its last in the grid; the messages count the
// others. A first set longer than a block shows at once and gives way at its end.
TEST_F(SqlGridEditTest, ABatchOfSeveralResultsShowsTheLastAndCountsTheOthers) {
  auto settings = Sides()[1].settings();
  Exec(*settings, {"create table n (a int)", "insert into n values (1), (2), (3), (4), (5), (6), (7), (8)"});
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "select a from n where a < 3\nselect 'x' as b, 2 as c"));
  TResultModel& model = *form.Model();
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "b");
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_TRUE(form.Messages()->toPlainText().contains("(2 row(s))")) << form.Messages()->toPlainText().toStdString();
  EXPECT_FALSE(model.Editable());

  model.SetBlockRows(1);
  ASSERT_TRUE(Run(form, "select a from n order by a\nselect 'y' as b"));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "a") << "the long first set shows";
  ASSERT_TRUE(test::WaitFor([&] {
    if (model.canFetchMore({})) model.fetchMore({});
    return model.AtEnd() && !model.Fetching();
  }));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "b");
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.index(0, 0).data().toString(), "y");
  EXPECT_TRUE(form.Messages()->toPlainText().contains("(8 row(s))")) << form.Messages()->toPlainText().toStdString();
}

TEST_F(SqlGridEditTest, LongTextsAndBinaryValuesOpenWholeInTheTextViewer) {
  auto settings = Sides()[0].settings();
  const std::string longText(5000, 'x');
  Exec(*settings, {"create table docs (id integer primary key, body text, data blob, name varchar(10))",
                   "insert into docs values (1, '" + longText + "end', x'00FF10', 'short')"});
  TSqlForm form(*settings);
  ASSERT_TRUE(Run(form, "select body, data, name from docs"));
  TResultModel& model = *form.Model();
  ASSERT_EQ(model.rowCount(), 1) << form.Messages()->toPlainText().toStdString();
  EXPECT_TRUE(model.index(0, 0).data().toString().size() < 5003) << "the cell shows only the beginning";

  ASSERT_TRUE(form.ShowLongValue(model.index(0, 0)));
  TTextViewerForm* viewer = form.TextViewer();
  EXPECT_EQ(viewer->windowTitle(), "Text");
  EXPECT_TRUE(viewer->Memo()->isReadOnly());
  EXPECT_EQ(viewer->Memo()->toPlainText(), QString::fromStdString(longText + "end"));

  ASSERT_TRUE(form.ShowLongValue(model.index(0, 1)));
  EXPECT_EQ(viewer->Memo()->toPlainText(), "00FF10") << "two hexadecimal digits per byte";
  EXPECT_FALSE(form.ShowLongValue(model.index(0, 2))) << "a short text column opens nothing";
}

TEST_F(SqlGridEditTest, SampleGridsShowNullAsTheResultGridDoes) {
  TTableSourceOptions options;
  options.OriginColumnNames = {"a", "b"};
  options.SampleRows = {{"1", ""}, {"", "x"}};
  options.SampleNulls = {{0, 1}, {0, 0}};
  QTableWidget grid;
  FillSampleGrid(grid, options);
  const QTableWidgetItem* null = grid.item(0, 2);
  const QTableWidgetItem* empty = grid.item(1, 1);
  ASSERT_NE(null, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(null->text(), kNullCellText);
  EXPECT_EQ(null->foreground(), NullCellRole(Qt::ForegroundRole).value<QBrush>());
  EXPECT_TRUE(null->font().italic());
  EXPECT_EQ(empty->text(), "") << "an empty text stays empty";
  EXPECT_FALSE(empty->font().italic());
}

}  // namespace
}  // namespace quarrow::ui
