// The tree's commands on both sides (a SQLite file and the SQL Server stand-in): selecting a table
// enables "Drop Table" and "View Table Struct" while a view enables neither; "Refresh" shows what
// changed in the database; a drop asks first, drops only on OK and refreshes the tree; the
// structure dialog shows the dictionary's columns, key, indexes and CREATE TABLE text.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/UClassRegistrations.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBTreeModel.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

struct Side {
  const char* provider;
  std::vector<const char*> setup;  // one statement each
  const char* intType;              // how the dictionary names the key column's type
  bool hasView;                     // the stand-in makes no views
};

const Side kSides[] = {
    {"SQLite",
     {"create table customers (id integer not null primary key, name varchar(40) not null, city text)",
      "create unique index ux_customers_name on customers(name)",
      "create view v_customers as select id, name from customers"},
     "INTEGER", true},
    {"SQL Server",
     {"create table customers (id int not null primary key, name nvarchar(40) not null, city nvarchar(30))",
      "create unique index ux_customers_name on customers(name)"},
     "int", false},
};

// Test names and failures name the side, not the bytes of the case.
void PrintTo(const Side& side, std::ostream* out) { *out << side.provider; }

// The application object exists before the fixture's widgets are made.
struct Application {
  Application() {
    test::UiApplication();
    RegisterProgramClasses();
  }
};

class TreeActionsTest : public ::testing::TestWithParam<Side> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().provider) == "SQLite") {
      settings_ = test::SqliteConnection(dir_.File("shop.db"));
    } else {
      server_.emplace();
      settings_ = std::make_unique<TUniConnection>();
      settings_->ProviderName = "SQL Server";
      test::PointAtTestServer(*settings_, *server_);
    }
    for (const char* sql : GetParam().setup) Exec(sql);
    view_.Bind(*settings_);
    if (!IsSqlite()) {
      // The tree lists the default schema once the schemas are read.
      ASSERT_TRUE(test::WaitFor([&] { return view_.SchemaBox()->currentText() == "dbo"; }));
    }
  }

  bool IsSqlite() const { return std::string(GetParam().provider) == "SQLite"; }

  void Exec(const std::string& sql) {
    TUniConnection connection;
    connection.AssignSettings(*settings_);
    connection.Open();
    connection.ExecSQL(sql);
  }

  // The children of "Tables" (row 0) or "Views" (row 1), once read.
  QStringList Objects(int row) {
    TDBTreeModel& model = *view_.Model();
    const QModelIndex node = model.index(row, 0, model.index(0, 0));
    if (model.canFetchMore(node)) model.fetchMore(node);
    EXPECT_TRUE(test::WaitFor([&] {
      return !model.Loading() && (model.rowCount(node) == 0 ||
                                  model.KindOf(model.index(0, 0, node)) != TNodeKind::Loading);
    }));
    QStringList names;
    for (int i = 0; i < model.rowCount(node); ++i) names << model.index(i, 0, node).data().toString();
    return names;
  }

  void Select(int row, const QString& name) {
    const QStringList names = Objects(row);
    TDBTreeModel& model = *view_.Model();
    const QModelIndex node = model.index(row, 0, model.index(0, 0));
    const int at = static_cast<int>(names.indexOf(name));
    ASSERT_GE(at, 0) << name.toStdString() << " is not listed";
    view_.Tree()->setCurrentIndex(model.index(at, 0, node));
  }

  Application application_;
  test::TempDir dir_;
  std::optional<test::TdsTestServer> server_;
  std::unique_ptr<TUniConnection> settings_;
  TDBObjectView view_;
};

TEST_P(TreeActionsTest, TablesEnableDropAndStructureViewsDoNot) {
  EXPECT_FALSE(view_.DropTableAction()->isEnabled()) << "nothing selected";
  EXPECT_TRUE(view_.CreateTableAction()->isEnabled()) << "a table may be created with nothing selected";
  Select(0, "customers");
  EXPECT_EQ(view_.SelectedTable(), "customers");
  EXPECT_TRUE(view_.DropTableAction()->isEnabled());
  EXPECT_TRUE(view_.ViewStructAction()->isEnabled());
  if (!GetParam().hasView) return;
  Select(1, "v_customers");
  EXPECT_EQ(view_.SelectedTable(), "");
  EXPECT_FALSE(view_.DropTableAction()->isEnabled());
  EXPECT_FALSE(view_.ViewStructAction()->isEnabled());
}

TEST_P(TreeActionsTest, RefreshShowsTablesMadeSinceTheTreeWasRead) {
  EXPECT_EQ(Objects(0), QStringList{"customers"});
  Exec("create table invoices (id int)");
  EXPECT_EQ(Objects(0), QStringList{"customers"}) << "read once, until refreshed";
  view_.RefreshAction()->trigger();
  EXPECT_EQ(Objects(0), (QStringList{"customers", "invoices"}));
}

TEST_P(TreeActionsTest, DropAsksAndDropsOnlyOnOk) {
  Exec("create table invoices (id int)");
  QStringList questions;
  bool answer = false;
  view_.ConfirmDrop = [&](const QString& question) {
    questions << question;
    return answer;
  };
  std::vector<std::pair<QString, QString>> dropped;
  QObject::connect(&view_, &TDBObjectView::TableDropped,
                   [&](const QString& table, const QString& error) { dropped.emplace_back(table, error); });

  Select(0, "invoices");
  view_.DropTableAction()->trigger();
  EXPECT_EQ(questions, QStringList{"invoices"});
  EXPECT_TRUE(dropped.empty()) << "Cancel drops nothing";

  answer = true;
  view_.DropTableAction()->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return !dropped.empty(); }));
  EXPECT_EQ(dropped.front().first, "invoices");
  EXPECT_EQ(dropped.front().second, "");
  EXPECT_EQ(Objects(0), QStringList{"customers"}) << "the tree is read again";
  TUniConnection check;
  check.AssignSettings(*settings_);
  check.Open();
  EXPECT_ANY_THROW(check.ExecSQL("select count(*) from invoices")) << "the table is gone from the database";
}

TEST_P(TreeActionsTest, DropOfATableGoneMeanwhileShowsTheServersMessage) {
  Exec("create table invoices (id int)");
  Select(0, "invoices");
  Exec("drop table invoices");
  view_.ConfirmDrop = [](const QString&) { return true; };
  QString error;
  QObject::connect(&view_, &TDBObjectView::TableDropped, [&](const QString&, const QString& e) { error = e; });
  view_.DropTableAction()->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return !error.isEmpty(); }));
  EXPECT_TRUE(error.contains("invoices")) << error.toStdString();
}

TEST_P(TreeActionsTest, StructureShowsColumnsKeyIndexesAndCreateText) {
  TCreateTableDlg* form = nullptr;
  QObject::connect(&view_, &TDBObjectView::TableStructShown, [&](TCreateTableDlg* shown) { form = shown; });
  Select(0, "customers");
  view_.ViewStructAction()->trigger();
  ASSERT_TRUE(test::WaitFor([&] { return form != nullptr; }));
  EXPECT_EQ(form->windowTitle(), "Create Table");

  const QTableWidget& columns = *form->ColumnGrid();
  ASSERT_EQ(columns.rowCount(), 3);
  struct Expected {
    const char* name;
    bool notNull;
    bool key;
  };
  const Expected expected[] = {{"id", true, true}, {"name", true, false}, {"city", false, false}};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(expected[row].name);
    EXPECT_EQ(columns.item(row, 0)->text(), expected[row].name);
    EXPECT_EQ(columns.item(row, 3)->checkState() == Qt::Checked, expected[row].notNull);
    EXPECT_EQ(columns.item(row, 4)->checkState() == Qt::Checked, expected[row].key);
  }
  EXPECT_TRUE(columns.item(0, 1)->text().startsWith(GetParam().intType, Qt::CaseInsensitive))
      << columns.item(0, 1)->text().toStdString();

  const QTableWidget& indexes = *form->IndexGrid();
  int unique = -1;
  for (int row = 0; row < indexes.rowCount(); ++row) {
    if (indexes.item(row, 0)->text() == "ux_customers_name") unique = row;
  }
  ASSERT_GE(unique, 0);
  EXPECT_EQ(indexes.item(unique, 1)->text(), "name");
  EXPECT_EQ(indexes.item(unique, 2)->text(), "UNIQUE");
  EXPECT_TRUE(form->ViewOnly());
  form->ShowSql();
  EXPECT_EQ(form->ViewButton()->text(), "View SQL");
  const QString sql = form->SqlText()->toPlainText();
  EXPECT_TRUE(sql.contains("CREATE TABLE", Qt::CaseInsensitive)) << sql.toStdString();
  EXPECT_TRUE(sql.contains("ux_customers_name")) << sql.toStdString();
  form->close();
}

TEST_P(TreeActionsTest, StopReadsLeavesNoReadRunningAndTheTreeStillClears) {
  Objects(0);
  TDBTreeModel& model = *view_.Model();
  model.fetchMore(model.index(1, 0, model.index(0, 0)));
  view_.StopReads();
  EXPECT_FALSE(model.Loading());
  view_.Clear();
  EXPECT_EQ(view_.Model(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sides, TreeActionsTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<Side>& side) {
                           return std::string(side.param.provider) == "SQLite" ? "Sqlite" : "SqlServer";
                         });

}  // namespace
}  // namespace quarrow::ui
