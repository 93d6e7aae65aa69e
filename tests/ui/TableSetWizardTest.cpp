// The table-set wizards against a SQLite file of several tables and the TDS test server: similar
// tables appended into one table, and tables each into its own table (an existing one matched by
// name, a missing one created by the run); the pages, what keeps Next disabled, the item map with
// its field map per row, the run, the saved session as the command line loads it, and a saved
// session reopened with the item map as saved.
#include <gtest/gtest.h>

#include <QtCore/QItemSelectionModel>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UClassRegistrations.h"
#include "convert/UItemResult.h"
#include "db/UDBObjectFactory.h"
#include "session/UConvertSession.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UItemMapItem.h"
#include "session/UNItemMapOptions.h"
#include "session/UNItemSetOptions.h"
#include "session/UTableDestOptions.h"
#include "session/USourceSetChoiceOptions.h"
#include "support/TdsTestServer.h"
#include "tables/UTableCreator.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UConvertWizard.h"
#include "ui/UFieldMapGrid.h"
#include "ui/UFieldsMapper.h"
#include "ui/UItemMapDlg.h"
#include "ui/UItemMapMatch.h"
#include "ui/UMainForm.h"
#include "ui/UOutputAllDlg.h"
#include "ui/UPreviewSummaryDlg.h"
#include "ui/USelectDestDBSchemaDlg.h"
#include "ui/USelectSourceDBSchemaDlg.h"
#include "ui/USetTableDlg.h"
#include "ui/UViewDataForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

class TableSetWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      auto db = test::SqliteConnection(dir.File("shop.db"));
      db->Open();
      db->ExecSQL("create table users (id integer primary key, name text, joined text)");
      db->ExecSQL("insert into users values (1, 'Ann', '2020-01-02'), (2, 'Bo', null)");
      db->ExecSQL("create table new_t (code text, qty integer)");
      db->ExecSQL("insert into new_t values ('a', 1), ('b', 2), ('c', 3)");
      db->ExecSQL("create table orders_a (id integer, item text)");
      db->ExecSQL("insert into orders_a values (1, 'pen'), (2, 'ink')");
      db->ExecSQL("create table orders_b (id integer, item text)");
      db->ExecSQL("insert into orders_b values (3, 'pad')");
    }
    source.GetLogon().LogonFromCmd({{"sqlite_database", dir.File("shop.db")}});
    target.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                    {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                    {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
    // The target's users in another column order, with a date column.
    target.GetConnection().ExecSQL("create table dbo.users (name nvarchar(20), id int not null primary key, joined datetime)");
    target.GetConnection().ExecSQL("create table dbo.orders (id int, item nvarchar(20))");
  }

  std::unique_ptr<TConvertWizard> NewWizard(const std::string& convertType) {
    auto wizard = std::make_unique<TConvertWizard>(convertType, source, target);
    wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    wizard->OnQuestion = [](const QString&) { return false; };
    return wizard;
  }

  static bool Idle(TConvertWizard& wizard) {
    return test::WaitFor([&] { return !wizard.Busy(); });
  }

  static TSelectSourceDBSchemaDlg& SourcePage(TConvertWizard& wizard) {
    return dynamic_cast<TSelectSourceDBSchemaDlg&>(*wizard.Page(0));
  }
  static TItemMapDlg& ItemMapPage(TConvertWizard& wizard) { return dynamic_cast<TItemMapDlg&>(*wizard.Page(2)); }
  static TOutputAllDlg& OutputPage(TConvertWizard& wizard) {
    return dynamic_cast<TOutputAllDlg&>(*wizard.Page(wizard.PageCount() - 1));
  }
  static TNToNItemMapOptions& ItemMapOptions(TConvertWizard& wizard) {
    return dynamic_cast<TNToNItemMapOptions&>(wizard.Session().ItemMapOptions());
  }

  // The wizard past its source page with exactly `tables` checked.
  void ChooseTables(TConvertWizard& wizard, const std::vector<std::string>& tables) {
    wizard.RunNew();
    ASSERT_TRUE(Idle(wizard));
    SourcePage(wizard).CheckItems(tables);
    wizard.Next();
    ASSERT_TRUE(Idle(wizard));
    ASSERT_EQ(wizard.CurrentIndex(), 1) << wizard.ProblemLabel()->text().toStdString();
  }

  // Runs the conversion from the summary page and waits for its end.
  bool RunToEnd(TConvertWizard& wizard) {
    bool ended = false;
    bool result = false;
    QObject::connect(&wizard, &TConvertWizard::ConversionEnded, [&](bool ok) {
      ended = true;
      result = ok;
    });
    wizard.Next();
    EXPECT_EQ(wizard.CurrentIndex(), wizard.PageCount() - 1);
    EXPECT_TRUE(test::WaitFor([&] { return ended; }, 60000));
    EXPECT_TRUE(Idle(wizard));
    return result;
  }

  // Runs `answer` once `dialog` is up: a modal dialog is answered from the event loop it runs.
  static void AnswerWhenShown(QDialog& dialog, std::function<void()> answer) {
    auto* timer = new QTimer(&dialog);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &dialog, answer = std::move(answer)] {
      if (!dialog.isVisible()) return;
      timer->stop();
      timer->deleteLater();
      answer();
    });
    timer->start();
  }

  static QStringList Texts(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
  }

  test::Registered registered;  // first: the factories below create classes by name
  test::TempDir dir;
  test::TdsTestServer server;
  TDBObjectFactory source{"Sqlite"};
  TDBObjectFactory target{"MsSql"};
  std::vector<std::string> messages;
};

TEST_F(TableSetWizardTest, EachSetKindHasItsPagesAndSteps) {
  struct Case {
    const char* convertType;
    std::vector<std::pair<std::string, std::string>> steps;
    std::vector<const char*> pages;
  };
  const std::vector<Case> cases{
      {"TableSetToTable",
       {{"Open Source", "Open Source Set"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}},
       {"TSelectSourceDBSchemaDlg", "TSetTableDlg", "TPreviewSummaryDlg", "TOutputAllDlg"}},
      {"TableSetToTableSet",
       {{"Open Source", "Open Source Set"}, {"Target", "Set Target Set"}, {"Map", "Map Items"}, {"Summary", "Summary"},
        {"Convert", "Convert Data"}},
       {"TSelectSourceDBSchemaDlg", "TSelectDestDBSchemaDlg", "TItemMapDlg", "TSimpleSummaryDlg", "TOutputAllDlg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.convertType);
    EXPECT_TRUE(TConvertWizard::Supports(c.convertType));
    auto wizard = NewWizard(c.convertType);
    EXPECT_EQ(wizard->Steps(), c.steps);
    ASSERT_EQ(wizard->PageCount(), static_cast<int>(c.pages.size()));
    for (int i = 0; i < wizard->PageCount(); ++i) EXPECT_EQ(wizard->Page(i)->objectName(), c.pages[static_cast<size_t>(i)]);
    EXPECT_EQ(OutputPage(*wizard).ViewButton()->text(),
              std::string(c.convertType) == "TableSetToTableSet" ? "View Last" : "View");
    EXPECT_TRUE(OutputPage(*wizard).BatchBar() != nullptr);
    EXPECT_EQ(OutputPage(*wizard).BatchBar()->objectName(), "pbBatch");

    // A new source set page lists every table checked; no table checked keeps Next disabled.
    wizard->RunNew();
    ASSERT_TRUE(Idle(*wizard));
    EXPECT_EQ(wizard->windowTitle(), "Open Source");
    EXPECT_TRUE(wizard->BackButton()->isHidden());
    TSelectSourceDBSchemaDlg& page = SourcePage(*wizard);
    EXPECT_TRUE(page.SchemaBox()->isHidden()) << "SQLite has no schemas";
    EXPECT_EQ(page.CheckedItems(), (std::vector<std::string>{"new_t", "orders_a", "orders_b", "users"}));
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    page.SelectNoneButton()->click();
    EXPECT_EQ(wizard->ProblemLabel()->text(), "Please select items.");
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    wizard->Next();
    EXPECT_EQ(wizard->CurrentIndex(), 0);
    EXPECT_EQ(messages.back(), "Please select items.");
    page.SelectAllButton()->click();
    EXPECT_EQ(page.CheckedItems().size(), 4u);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
  }
  try {
    auto wizard = NewWizard("TableSetToTable");
    TConvertWizard::NewWizardDialog(*wizard, "Table", "SourceSet");
    FAIL() << "a table has no set page";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Error ItemType/DlgType: Table/SourceSet");
  }
}

TEST_F(TableSetWizardTest, ShowViewsListsTheSourcesViewsAfterItsTables) {
  {
    auto db = test::SqliteConnection(dir.File("shop.db"), false);
    db->Open();
    db->ExecSQL("create view pens as select id, item from orders_a where item = 'pen'");
  }
  auto wizard = NewWizard("TableSetToTableSet");
  wizard->RunNew();
  ASSERT_TRUE(Idle(*wizard));
  TSelectSourceDBSchemaDlg& page = SourcePage(*wizard);
  EXPECT_EQ(page.TableGrid()->rowCount(), 4) << "views only when asked for";
  page.ShowViewsBox()->setChecked(true);
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(page.TableGrid()->rowCount(), 5);
  EXPECT_EQ(page.TableGrid()->item(4, 1)->text(), "pens");
  page.ShowViewsBox()->setChecked(false);
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(page.TableGrid()->rowCount(), 4);
}

TEST_F(TableSetWizardTest, SimilarTablesGoIntoOneTableAndTheSessionLoadsInTheCore) {
  const std::string sessionPath = dir.File("orders.uls");
  {
    auto wizard = NewWizard("TableSetToTable");
    ChooseTables(*wizard, {"orders_a", "orders_b"});
    auto& dest = dynamic_cast<TSetTableDlg&>(*wizard->Page(1));
    EXPECT_EQ(dest.FieldGrid()->rowCount(), 2) << "the first table's columns";
    EXPECT_EQ(dest.TableBox()->currentText(), "") << "no target table named orders_a";
    EXPECT_EQ(wizard->ProblemLabel()->text(), "select table name");
    dest.TableBox()->setCurrentText("orders");
    ASSERT_TRUE(Idle(*wizard));
    ASSERT_TRUE(wizard->NextButton()->isEnabled()) << wizard->ProblemLabel()->text().toStdString();
    wizard->Next();
    ASSERT_EQ(wizard->CurrentIndex(), 2);
    auto& summary = dynamic_cast<TPreviewSummaryDlg&>(*wizard->Page(2));
    ASSERT_NE(summary.PreviewGrid(), nullptr);
    EXPECT_EQ(summary.PreviewGrid()->rowCount(), 2);

    ASSERT_TRUE(RunToEnd(*wizard)) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
    TOutputAllDlg& output = OutputPage(*wizard);
    EXPECT_EQ(output.BatchBar()->value(), 2);
    EXPECT_EQ(output.BatchBar()->maximum(), 2);
    EXPECT_EQ(output.BatchPercentLabel()->text(), "100 %");
    EXPECT_TRUE(output.BatchMessageLabel()->text().startsWith("2 tables / 2 tables    Elapsed: "))
        << output.BatchMessageLabel()->text().toStdString();
    EXPECT_TRUE(output.ViewButton()->isEnabled());
    EXPECT_EQ(test::QueryRows(target.GetConnection(), "select id, item from dbo.orders order by id"),
              (test::Rows{{"1", "pen"}, {"2", "ink"}, {"3", "pad"}}));
    TViewDataForm* viewer = wizard->ViewLastDestination();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return viewer->CountText() == "3 Records"; })) << viewer->ErrorText().toStdString();
    viewer->close();
    ASSERT_TRUE(wizard->SaveSessionAs(sessionPath));
  }
  auto factory = TDBToDBSessionObjectFactory::Create();
  std::unique_ptr<TConvertSession> loaded = factory->LoadSession(sessionPath);
  EXPECT_EQ(loaded->ConvertTypeOptions().ConvertType, "TableSetToTable");
  auto& set = dynamic_cast<TNItemSourceSetOptions&>(loaded->SourceSetOptions());
  EXPECT_EQ(set.Choice().Items(), (std::vector<std::string>{"orders_a", "orders_b"}));
  auto& dest = dynamic_cast<TTableDestOptions&>(loaded->DestSetOptions().DestOptions());
  EXPECT_EQ(dest.TableOptions.DestTable, "orders");
  EXPECT_EQ(dest.DestFieldNames, (std::vector<std::string>{"id", "item"}));

  // Reopened on the summary page; the source page checks exactly the saved tables.
  auto wizard = NewWizard("TableSetToTable");
  wizard->RunSessionFile(sessionPath);
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 2) << (messages.empty() ? "" : messages[0]);
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(dynamic_cast<TSetTableDlg&>(*wizard->Page(1)).TableBox()->currentText(), "orders");
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(SourcePage(*wizard).TableGrid()->rowCount(), 4);
  EXPECT_EQ(SourcePage(*wizard).CheckedItems(), (std::vector<std::string>{"orders_a", "orders_b"}));
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST_F(TableSetWizardTest, TablesGoEachIntoItsOwnTableExistingOrCreated) {
  const std::string sessionPath = dir.File("shop.ula");
  {
    auto wizard = NewWizard("TableSetToTableSet");
    ChooseTables(*wizard, {"new_t", "users"});
    auto& destPage = dynamic_cast<TSelectDestDBSchemaDlg&>(*wizard->Page(1));
    EXPECT_EQ(destPage.SchemaBox()->currentText(), "dbo");
    EXPECT_EQ(destPage.TableGrid()->rowCount(), 2) << "the schema's tables";
    EXPECT_EQ(destPage.LoadType(), "Replace") << "preselected";
    wizard->Next();
    ASSERT_TRUE(Idle(*wizard));
    ASSERT_EQ(wizard->CurrentIndex(), 2);
    EXPECT_EQ(wizard->windowTitle(), "Map");

    TItemMapDlg& map = ItemMapPage(*wizard);
    EXPECT_EQ(map.Rows(), (std::vector<TItemMapItem>{{true, "new_t", "To Be Created"}, {true, "users", "users"}}));
    EXPECT_EQ(Texts(*map.DestBox(0)), QStringList({"orders", "users", "To Be Created"}));
    EXPECT_EQ(map.FieldsMapOf("users"), "-1;id;id;;0|-1;name;name;;0|-1;joined;joined;yyyy-mm-dd;0")
        << "an existing table is mapped by names";
    EXPECT_EQ(map.FieldsMapOf("new_t"), "");
    EXPECT_TRUE(map.Grid()->isColumnHidden(TItemMapDlg::kInclude));
    EXPECT_TRUE(wizard->NextButton()->isEnabled()) << wizard->ProblemLabel()->text().toStdString();

    map.FieldsButton(0)->click();
    EXPECT_EQ(messages.back(), "You need choice a destination item before config fields.");

    wizard->Next();
    ASSERT_EQ(wizard->CurrentIndex(), 3);
    EXPECT_EQ(wizard->Page(3)->findChild<QTableWidget*>("grdPreview"), nullptr) << "a set summary has no preview";
    ASSERT_TRUE(RunToEnd(*wizard)) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
    EXPECT_EQ(test::QueryRows(target.GetConnection(), "select id, name from dbo.users order by id"),
              (test::Rows{{"1", "Ann"}, {"2", "Bo"}}));
    EXPECT_EQ(test::QueryRows(target.GetConnection(), "select code, qty from dbo.new_t order by code"),
              (test::Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(OutputPage(*wizard).BatchPercentLabel()->text(), "100 %");

    // The created table is named in its row, among the choices, and mapped.
    EXPECT_EQ(map.Rows()[0].DestItem, "new_t");
    EXPECT_TRUE(Texts(*map.DestBox(0)).contains("new_t"));
    EXPECT_EQ(map.FieldsMapOf("new_t"), "-1;code;code;;0|-1;qty;qty;;0");
    TViewDataForm* viewer = wizard->ViewLastDestination();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "View Data: users") << "the item converted last";
    EXPECT_TRUE(test::WaitFor([&] { return viewer->CountText() == "2 Records"; })) << viewer->ErrorText().toStdString();
    viewer->close();
    ASSERT_TRUE(wizard->SaveSessionAs(sessionPath));
  }
  auto factory = TDBToDBSessionObjectFactory::Create();
  std::unique_ptr<TConvertSession> loaded = factory->LoadSession(sessionPath);
  auto& items = dynamic_cast<TNToNItemMapOptions&>(loaded->ItemMapOptions());
  EXPECT_EQ(items.Items, (std::vector<TItemMapItem>{{true, "new_t", "new_t"}, {true, "users", "users"}}));
  EXPECT_EQ(items.DestColumnOptions().FieldsMaps.Value("users"),
            "-1;id;id;;0|-1;name;name;;0|-1;joined;joined;yyyy-mm-dd;0");
  EXPECT_EQ(dynamic_cast<TNItemDestSetOptions&>(loaded->DestSetOptions()).Contain().BatchOptions.LoadType, "Replace");
}

TEST_F(TableSetWizardTest, AfterARunRowsToBeCreatedShowTheTablesUnderTheNamesTheRunGaveThem) {
  auto wizard = NewWizard("TableSetToTableSet");
  ChooseTables(*wizard, {"new_t", "orders_a", "users"});
  wizard->Next();
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 2);
  TItemMapDlg& map = ItemMapPage(*wizard);
  ASSERT_EQ(map.Rows(), (std::vector<TItemMapItem>{
                            {true, "new_t", "To Be Created"}, {true, "orders_a", "To Be Created"}, {true, "users", "users"}}));

  // What a run reports: new_t went into a table it created under a name of its own, orders_a
  // failed before there was a table for it, users went into the table it was mapped to.
  target.GetConnection().ExecSQL("create table dbo.Stage_new_t (code nvarchar(10), qty int)");
  map.AfterConversion({
      {.Name = "new_t", .Result = "Success", .Records = 3, .DestName = "Stage_new_t", .Action = "created, emptied, appended"},
      {.Name = "orders_a", .Result = "Failed", .Records = 0, .DestName = "orders_a", .Action = "emptied, appended"},
      {.Name = "users", .Result = "Success", .Records = 2, .DestName = "users", .Action = "emptied, appended"},
  });
  EXPECT_EQ(map.Rows(), (std::vector<TItemMapItem>{
                            {true, "new_t", "Stage_new_t"}, {true, "orders_a", "To Be Created"}, {true, "users", "users"}}));
  // A run that wrote into a listed table named in another case: the row shows the table as listed.
  // Its field map is made after new_t's, which is still being made: neither takes the other's pair.
  map.AfterConversion({{.Name = "orders_a", .Result = "Success", .Records = 2, .DestName = "ORDERS", .Action = "emptied, appended"}});
  EXPECT_EQ(map.Rows()[1].DestItem, "orders");
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(Texts(*map.DestBox(row)).contains("Stage_new_t")) << "a choice of every row";
  }
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(map.FieldsMapOf("new_t"), "-1;code;code;;0|-1;qty;qty;;0") << "the new table is mapped by names";
  EXPECT_EQ(map.DestTableOfItem(0), "Stage_new_t");
}

TEST_F(TableSetWizardTest, TheItemMapRefusesRowsItCannotConvert) {
  auto wizard = NewWizard("TableSetToTableSet");
  ChooseTables(*wizard, {"new_t", "users"});
  wizard->Next();
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 2);
  TItemMapDlg& map = ItemMapPage(*wizard);
  TNameValueList& maps = ItemMapOptions(*wizard).DestColumnOptions().FieldsMaps;
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* problem;
  };
  const std::vector<Case> cases{
      {"no destination", [&] { map.DestBox(1)->setCurrentIndex(-1); }, "please config dest table #2"},
      {"back to users", [&] { map.DestBox(1)->setCurrentText("users"); }, ""},
      {"no stored map", [&] { maps.Set("users", ""); }, "please config table #2 users fields"},
      {"a field without destination", [&] { maps.Set("users", "-1;id;id;;0|-1;name;;;0|0;joined;;;0"); },
       "please config table #2 users field #2 name"},
      {"left out fields need none", [&] { maps.Set("users", "-1;id;id;;0|0;name;;;0|0;joined;;;0"); }, ""},
      {"no table included", [&] { map.Grid()->item(0, 0)->setCheckState(Qt::Unchecked);
                                  map.Grid()->item(1, 0)->setCheckState(Qt::Unchecked); }, "please select tables"},
  };
  for (const Case& c : cases) {
    c.change();
    wizard->UpdateButtons();
    EXPECT_EQ(wizard->ProblemLabel()->text().toStdString(), c.problem) << c.what;
    EXPECT_EQ(wizard->NextButton()->isEnabled(), std::string(c.problem).empty()) << c.what;
  }
  map.Grid()->item(0, 0)->setCheckState(Qt::Checked);
  map.Grid()->item(1, 0)->setCheckState(Qt::Checked);
  // Next refused says why and selects the row it is about.
  maps.Set("users", "-1;id;;;0");
  map.Grid()->clearSelection();
  wizard->Next();
  EXPECT_EQ(wizard->CurrentIndex(), 2);
  EXPECT_EQ(messages.back(), "please config table #2 users field #1 id");
  ASSERT_EQ(map.Grid()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(map.Grid()->selectionModel()->selectedRows()[0].row(), 1);
  maps.Set("users", "-1;id;id;;0|0;name;;;0|0;joined;;;0");

  // Choosing a table by hand maps its fields by names; "To Be Created" drops the map.
  map.DestBox(0)->setCurrentText("orders");
  emit map.DestBox(0)->textActivated("orders");
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(map.FieldsMapOf("new_t"), "-1;code;id;;0|-1;qty;item;;0") << "as many columns: by position";
  map.DestBox(0)->setCurrentText("To Be Created");
  emit map.DestBox(0)->textActivated("To Be Created");
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(map.FieldsMapOf("new_t"), "");
  EXPECT_TRUE(wizard->NextButton()->isEnabled()) << wizard->ProblemLabel()->text().toStdString();
}

TEST_F(TableSetWizardTest, MapFieldsEditsTheMapOfOneRow) {
  auto wizard = NewWizard("TableSetToTableSet");
  ChooseTables(*wizard, {"new_t", "users"});
  wizard->Next();
  ASSERT_TRUE(Idle(*wizard));
  TItemMapDlg& map = ItemMapPage(*wizard);
  TMapFieldsDlg& dialog = map.Mapper().Dialog();
  bool shown = false;
  AnswerWhenShown(dialog, [&] {
    shown = true;
    EXPECT_EQ(dialog.windowTitle(), "Map Fields");
    TFieldMapGrid& grid = *dialog.Grid();
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.Rows()[2].Dest, "joined") << "the stored map";
    grid.SetRow(2, {false, "joined", "", "", "", false});
    dialog.accept();
  });
  map.FieldsButton(1)->click();
  ASSERT_TRUE(test::WaitFor([&] { return shown && !dialog.isVisible() && !wizard->Busy(); }));
  EXPECT_EQ(map.FieldsMapOf("users"), "-1;id;id;;0|-1;name;name;;0|0;joined;;;0");

  // Cancel keeps the map.
  shown = false;
  AnswerWhenShown(dialog, [&] {
    shown = true;
    dialog.Grid()->SelectAll(false);
    dialog.reject();
  });
  map.FieldsButton(1)->click();
  ASSERT_TRUE(test::WaitFor([&] { return shown && !dialog.isVisible() && !wizard->Busy(); }));
  EXPECT_EQ(map.FieldsMapOf("users"), "-1;id;id;;0|-1;name;name;;0|0;joined;;;0");

  // "..." shows the source table's records.
  TViewDataForm* viewer = map.ViewSource(0);
  EXPECT_TRUE(test::WaitFor([&] { return viewer->CountText() == "3 Records"; })) << viewer->ErrorText().toStdString();
  viewer->close();
}

TEST_F(TableSetWizardTest, ASavedTablesSessionReopensWithItsItemMapAsSaved) {
  target.GetConnection().ExecSQL("create table dbo.orders_b (id int, item nvarchar(20))");
  const std::string path = dir.File("saved.ula");
  test::WriteBytes(path,
                   "[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\nSourceSchema=main\n"
                   "SelectedItems=users,new_t,orders_a,orders_b\nDestSchema=dbo\nLoadType=Append\n"
                   "TableMaps=-1;users;users|-1;new_t;To Be Created|-1;orders_a;orders|-1;orders_b;To Be Created\n"
                   "FieldsMaps=\"users=-1;id;id;;0|-1;name;name;;0|0;joined;;;0\"\n");
  TMainForm window(source, target);
  window.ShowLoggedOn();
  EXPECT_TRUE(window.ConvertActions()[2]->isEnabled());
  EXPECT_TRUE(window.ConvertActions()[3]->isEnabled());
  window.OpenSession(QString::fromStdString(path));
  auto* wizard = window.findChild<TConvertWizard*>();
  ASSERT_NE(wizard, nullptr);
  wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
  bool asked = false;
  wizard->OnQuestion = [&](const QString&) { return asked = true, false; };
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 3) << (messages.empty() ? "" : messages[0]);
  EXPECT_NE(dynamic_cast<TSimpleSummaryDlg&>(*wizard->Page(3)).SummaryMemo()->toPlainText().indexOf("dbo"), -1);
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  TItemMapDlg& map = ItemMapPage(*wizard);
  // As saved; a "To Be Created" whose table exists now takes it.
  EXPECT_EQ(map.Rows(), (std::vector<TItemMapItem>{{true, "users", "users"},
                                                  {true, "new_t", "To Be Created"},
                                                  {true, "orders_a", "orders"},
                                                  {true, "orders_b", "orders_b"}}));
  EXPECT_EQ(map.FieldsMapOf("users"), "-1;id;id;;0|-1;name;name;;0|0;joined;;;0") << "the stored map stays";
  EXPECT_EQ(map.FieldsMapOf("orders_a"), "-1;id;id;;0|-1;item;item;;0") << "a table without map gets one by names";
  EXPECT_EQ(map.FieldsMapOf("orders_b"), "-1;id;id;;0|-1;item;item;;0");
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(dynamic_cast<TSelectDestDBSchemaDlg&>(*wizard->Page(1)).LoadType(), "Append");
  EXPECT_EQ(map.Rows()[1].DestItem, "To Be Created") << "the same schema read again matches nothing anew";
  EXPECT_TRUE(messages.empty()) << messages[0];
  wizard->close();
  EXPECT_TRUE(test::WaitFor([&] { return window.findChild<TConvertWizard*>() == nullptr; }));
  window.Logoff();
}

TEST(ItemMapMatchTest, ASourceTableFindsItsTargetByNameElseIsToBeCreated) {
  test::UiApplication();
  RegisterProgramClasses();
  const std::unique_ptr<TTableCreator> creator = NewTableCreator("SQL Server");
  TSchemaChoiceOptions choice;
  struct Case {
    const char* source;
    std::vector<std::string> tables;
    const char* match;
  };
  const std::vector<Case> cases{
      {"users", {"orders", "users"}, "users"},
      {"users", {"Users"}, "To Be Created"},  // names are compared exactly
      {"orders.old", {"orders", "orders_old"}, "orders"},
      {"dir/orders", {"orders"}, "orders"},
      {"a/b", {"a_b"}, "a_b"},                 // the name a run creates the table under
      {"my table-1", {"my_table_1"}, "my_table_1"},  // the creator's clean name
      {"new_t", {}, "To Be Created"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDestItem(c.source, c.tables, choice, creator.get()), c.match) << c.source;
  }
  EXPECT_EQ(CreatedTableName(choice, "a\\b"), "a_b");
}

}  // namespace
}  // namespace quarrow::ui
