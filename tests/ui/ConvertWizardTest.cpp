// The table-to-table wizard against a SQLite file and the TDS test server: its pages in order,
// what keeps Next disabled, the run with its log and landed rows, the saved session as the
// command line loads it, a saved session reopened with every page filled, a stop during a run,
// and the question of a changed session on close.
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtCore/QTimer>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>
#include <functional>
#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/UCmdLineProcessor.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/URunContext.h"
#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "platform/FileSystem.h"
#include "session/UCommandDestTableCreation.h"
#include "session/UConvertSession.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TdsTestServer.h"
#include "tables/UCreateDestTableCommand.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "ui/UCellText.h"
#include "ui/UConvertWizard.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UFieldMapGrid.h"
#include "ui/UFieldsMapper.h"
#include "ui/ULogonBatchFileCreateDlg.h"
#include "ui/UGuiConversionRun.h"
#include "ui/UMainForm.h"
#include "ui/UOpenQueryDlg.h"
#include "ui/UOpenTableDlg.h"
#include "ui/UOutputDlg.h"
#include "ui/UPreviewSummaryDlg.h"
#include "ui/USessionSaveDlg.h"
#include "ui/USetTableDlg.h"
#include "ui/USqlHighlighter.h"
#include "ui/UViewDataForm.h"
#include "ui/UiTestSupport.h"

namespace quarrow::ui {
namespace {

class ConvertWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      auto db = test::SqliteConnection(dir.File("shop.db"));
      db->Open();
      db->ExecSQL("create table people (id integer primary key, name text, born text)");
      db->ExecSQL("insert into people values (1, 'Ann', '2001-02-03'), (2, 'Bo', null), (3, 'Cy', '1999-12-31 10:11:12')");
      db->ExecSQL("create table notes (body text)");
      db->ExecSQL("create view named as select name from people");
    }
    source.GetLogon().LogonFromCmd({{"sqlite_database", dir.File("shop.db")}});
    target.GetLogon().LogonFromCmd({{"mssql_server", "127.0.0.1"}, {"mssql_port", std::to_string(server.Port())},
                                    {"mssql_database", "master"}, {"mssql_username", test::TdsTestServer::kUser},
                                    {"mssql_password", test::TdsTestServer::kPassword}, {"mssql_auth", "server"}});
    // The target's columns in another order than the source's, and a date column.
    target.GetConnection().ExecSQL("create table dbo.people (name nvarchar(20), id int not null primary key, born datetime)");
    target.GetConnection().ExecSQL("create table dbo.other (a int)");
  }

  std::unique_ptr<TConvertWizard> NewWizard() {
    auto wizard = std::make_unique<TConvertWizard>("TableToTable", source, target);
    wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    return wizard;
  }

  static bool Idle(TConvertWizard& wizard) {
    return test::WaitFor([&] { return !wizard.Busy(); });
  }

  static TOpenTableDlg& SourcePage(TConvertWizard& wizard) { return dynamic_cast<TOpenTableDlg&>(*wizard.Page(0)); }
  static TSetTableDlg& DestPage(TConvertWizard& wizard) { return dynamic_cast<TSetTableDlg&>(*wizard.Page(1)); }
  static TPreviewSummaryDlg& SummaryPage(TConvertWizard& wizard) {
    return dynamic_cast<TPreviewSummaryDlg&>(*wizard.Page(2));
  }
  static TOutputDlg& OutputPage(TConvertWizard& wizard) { return dynamic_cast<TOutputDlg&>(*wizard.Page(3)); }

  // The wizard on its destination page with the source table `table` chosen.
  void ToDestPage(TConvertWizard& wizard, const QString& table) {
    wizard.RunNew();
    ASSERT_TRUE(Idle(wizard));
    SourcePage(wizard).TableBox()->setCurrentText(table);
    ASSERT_TRUE(Idle(wizard));
    wizard.Next();
    ASSERT_EQ(wizard.CurrentIndex(), 1);
    ASSERT_TRUE(Idle(wizard));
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
    EXPECT_EQ(wizard.CurrentIndex(), 3);
    EXPECT_TRUE(test::WaitFor([&] { return ended; }, 60000));
    return result;
  }

  test::Registered registered;  // first: the factories below create classes by name
  test::TempDir dir;
  test::TdsTestServer server;
  TDBObjectFactory source{"Sqlite"};
  TDBObjectFactory target{"MsSql"};
  std::vector<std::string> messages;
};

TEST_F(ConvertWizardTest, PagesStepsAndTheirCreators) {
  auto wizard = NewWizard();
  ASSERT_EQ(wizard->PageCount(), 4);
  const std::vector<std::pair<std::string, std::string>> steps{
      {"Source", "Open Source"}, {"Target", "Set Target"}, {"Summary", "Summary"}, {"Convert", "Convert Data"}};
  EXPECT_EQ(wizard->Steps(), steps);
  try {
    TConvertWizard::NewWizardDialog(*wizard, "Table", "Preview");
    FAIL() << "a role without a page";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Error ItemType/DlgType: Table/Preview");
  }
  wizard->RunNew();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(wizard->windowTitle(), "Source");
  EXPECT_TRUE(wizard->BackButton()->isHidden()) << "the first page has no Back";
  TOpenTableDlg& page = SourcePage(*wizard);
  EXPECT_TRUE(page.SchemaBox()->isHidden()) << "SQLite has no schemas";
  QStringList tables;
  for (int i = 0; i < page.TableBox()->count(); ++i) tables << page.TableBox()->itemText(i);
  EXPECT_EQ(tables, QStringList({"notes", "people"}));
  page.ShowViewsBox()->setChecked(true);
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(page.TableBox()->count(), 3) << "views follow the tables";
  EXPECT_EQ(page.TableBox()->itemText(2), "named");
}

TEST_F(ConvertWizardTest, NextWaitsForEveryChoiceThePagesNeed) {
  auto wizard = NewWizard();
  wizard->RunNew();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_FALSE(wizard->NextButton()->isEnabled());
  EXPECT_EQ(wizard->ProblemLabel()->text(), "choice or input table name");
  SourcePage(*wizard).TableBox()->setCurrentText("people");
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(SourcePage(*wizard).DataGrid()->rowCount(), 3);
  EXPECT_TRUE(wizard->NextButton()->isEnabled());
  wizard->Next();
  ASSERT_TRUE(Idle(*wizard));
  TSetTableDlg& dest = DestPage(*wizard);
  EXPECT_EQ(dest.TableBox()->currentText(), "people") << "the target table of the source's name";
  EXPECT_TRUE(wizard->NextButton()->isEnabled());

  TFieldMapGrid& grid = *dest.FieldGrid();
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* problem;
  };
  const std::vector<Case> cases{
      {"Update without key", [&] { dest.LoadTypeBox()->setCurrentText("Update"); }, "select update key"},
      {"Update key not mapped", [&] { dest.UpdateKeyBox()->setCurrentText("born"); grid.SelectAll(true);
                                      grid.SetRow(2, {false, "born", "", "", "", false}); emit grid.MapChanged(); },
       "Please check Update Key: born"},
      {"key mapped", [&] { dest.UpdateKeyBox()->setCurrentText("id"); }, ""},
      {"no field included", [&] { grid.SelectAll(false); }, "please select table fields."},
      {"included row without field", [&] { grid.SelectAll(true); grid.ChooseDest(2, "born"); grid.ChooseDest(1, ""); },
       "please config field #2"},
      {"two rows to one field", [&] { grid.ChooseDest(1, "id"); }, "field #2 should not same as field #1 please change it."},
      {"mapped again", [&] { grid.ChooseDest(1, "name"); }, ""},
      {"Append ignores the key", [&] { dest.LoadTypeBox()->setCurrentText("Append"); dest.UpdateKeyBox()->setCurrentText(""); }, ""},
      {"no table", [&] { dest.TableBox()->setCurrentIndex(-1); }, "select table name"},
  };
  for (const Case& c : cases) {
    c.change();
    ASSERT_TRUE(Idle(*wizard));
    EXPECT_EQ(wizard->ProblemLabel()->text().toStdString(), c.problem) << c.what;
    EXPECT_EQ(wizard->NextButton()->isEnabled(), std::string(c.problem).empty()) << c.what;
  }
  EXPECT_TRUE(dest.UpdateKeyBox()->isHidden()) << "Append takes no key";
  dest.LoadTypeBox()->setCurrentText("Upsert");
  EXPECT_FALSE(dest.UpdateKeyBox()->isHidden());
}

TEST_F(ConvertWizardTest, MapsByNameUpdateKeysFirstAndDateFormats) {
  auto wizard = NewWizard();
  ToDestPage(*wizard, "people");
  TSetTableDlg& dest = DestPage(*wizard);
  const std::vector<TFieldMapRow> rows = dest.FieldGrid()->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Source, "id");
  EXPECT_EQ(rows[0].Dest, "id");
  EXPECT_EQ(rows[1].Dest, "name");
  EXPECT_EQ(rows[2].Dest, "born");
  EXPECT_EQ(rows[0].Format, "") << "no date format for a number";
  EXPECT_EQ(rows[2].Format, "yyyy-mm-dd hh:mi:ss") << "the format the samples show";

  // The format column offers the SQL Server parser's formats; a field chosen by hand takes the
  // guess from its own row's samples.
  TFieldMapGrid& grid = *dest.FieldGrid();
  EXPECT_FALSE(grid.isColumnHidden(3));
  const QStringList formats = grid.FormatList(2);
  ASSERT_FALSE(formats.isEmpty());
  EXPECT_EQ(formats.front(), "Auto Detect");
  EXPECT_TRUE(formats.contains("yyyy-mm-dd hh:mi:ss"));
  EXPECT_TRUE(formats.contains("dd/mm/yyyy"));
  EXPECT_EQ(grid.FormatList(0), formats) << "every row offers the same list";
  grid.ChooseDest(1, "born");
  EXPECT_EQ(grid.Rows()[1].Format, "Auto Detect") << "names show no date format: the run settles it";
  grid.ChooseDest(2, "name");
  EXPECT_EQ(grid.Rows()[2].Format, "") << "no format for a text field";
  grid.ChooseDest(2, "born");
  EXPECT_EQ(grid.Rows()[2].Format, "yyyy-mm-dd hh:mi:ss");
  ASSERT_GE(dest.UpdateKeyBox()->count(), 3);
  EXPECT_EQ(dest.UpdateKeyBox()->itemText(0), "id") << "the unique key first";
  QStringList keys;
  for (int i = 0; i < dest.UpdateKeyBox()->count(); ++i) keys << dest.UpdateKeyBox()->itemText(i);
  EXPECT_EQ(keys.count("id"), 1);

  // A table of other names and as many columns maps by position; with fewer it maps nothing.
  target.GetConnection().ExecSQL("create table dbo.trio (a int, b nvarchar(20), c nvarchar(30))");
  dest.RefreshButton()->click();
  ASSERT_TRUE(Idle(*wizard));
  dest.TableBox()->setCurrentText("trio");
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(dest.FieldGrid()->Rows()[1].Dest, "b");
  dest.TableBox()->setCurrentText("other");
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(dest.FieldGrid()->Rows()[0].Dest, "");
  EXPECT_EQ(wizard->ProblemLabel()->text(), "please config field #1");
}

TEST_F(ConvertWizardTest, RunsSavesAndReopensASession) {
  const std::string sessionPath = dir.File("people.uld");
  const std::string logPath = dir.File("run.log");
  {
    auto wizard = NewWizard();
    ToDestPage(*wizard, "people");
    TSetTableDlg& dest = DestPage(*wizard);
    dest.LoadTypeBox()->setCurrentText("Upsert");
    dest.UpdateKeyBox()->setCurrentText("id");
    ASSERT_TRUE(wizard->NextButton()->isEnabled()) << wizard->ProblemLabel()->text().toStdString();
    wizard->Next();
    ASSERT_EQ(wizard->CurrentIndex(), 2);
    TPreviewSummaryDlg& summary = SummaryPage(*wizard);
    EXPECT_NE(summary.SummaryMemo()->toPlainText().indexOf("people"), -1);
    ASSERT_EQ(summary.PreviewGrid()->columnCount(), 4);
    EXPECT_EQ(summary.PreviewGrid()->horizontalHeaderItem(2)->text(), "name");
    EXPECT_EQ(summary.PreviewGrid()->item(1, 2)->text(), "Bo");
    EXPECT_EQ(summary.PreviewGrid()->item(1, 3)->text(), kNullCellText) << "a NULL looks as in every other grid";
    summary.ErrorsEdit()->setValue(7);
    summary.SetLogFile(logPath);
    EXPECT_TRUE(FileExists(logPath)) << "the log file is tried at once";

    ASSERT_TRUE(RunToEnd(*wizard)) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
    TOutputDlg& output = OutputPage(*wizard);
    EXPECT_TRUE(output.CloseButton()->isEnabled());
    EXPECT_FALSE(output.StopButton()->isEnabled());
    const QString memo = output.OutputMemo()->toPlainText();
    EXPECT_TRUE(memo.startsWith("Converting...")) << memo.toStdString();
    EXPECT_NE(memo.indexOf("3 records"), -1) << memo.toStdString();
    EXPECT_EQ(output.PercentLabel()->text(), "100%");
    EXPECT_NE(TryReadFileBytes(logPath).value_or("").find("3 records"), std::string::npos) << "the session's log file";
    EXPECT_EQ(output.NotifyLabel()->text(), "Finished");
    // View shows the rows the run wrote into the target table.
    ASSERT_TRUE(output.ViewButton()->isVisible());
    ASSERT_TRUE(output.ViewButton()->isEnabled());
    output.ViewButton()->click();
    auto* viewer = wizard->findChild<TViewDataForm*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "View Data: people");
    EXPECT_TRUE(test::WaitFor([&] { return viewer->CountText() == "3 Records"; })) << viewer->ErrorText().toStdString();
    viewer->close();
    test::Rows landed = test::QueryRows(target.GetConnection(), "select id, name, born from dbo.people order by id");
    for (auto& row : landed) row[2] = row[2].substr(0, 19);  // the fraction as the server writes it
    EXPECT_EQ(landed, (test::Rows{{"1", "Ann", "2001-02-03 00:00:00"}, {"2", "Bo", "<null>"}, {"3", "Cy", "1999-12-31 10:11:12"}}));

    wizard->OnChooseSessionFile = [&](TConvertWizard&) { return sessionPath; };
    ASSERT_TRUE(wizard->SaveSessionInteractive());
    EXPECT_EQ(wizard->Session().FileName, sessionPath);
  }

  // The command line's loader reads the same values, without any database.
  auto factory = TDBToDBSessionObjectFactory::Create();
  std::unique_ptr<TConvertSession> loaded = factory->LoadSession(sessionPath);
  auto& sourceOptions = dynamic_cast<TTableSourceOptions&>(loaded->SourceSetOptions().SourceOptions());
  auto& destOptions = dynamic_cast<TTableDestOptions&>(loaded->DestSetOptions().DestOptions());
  EXPECT_EQ(loaded->ConvertTypeOptions().ConvertType, "TableToTable");
  EXPECT_EQ(sourceOptions.TableOptions.SourceTable, "people");
  EXPECT_EQ(destOptions.TableOptions.DestTable, "people");
  EXPECT_EQ(destOptions.SchemaOptions.DestSchema, "dbo");
  EXPECT_EQ(destOptions.TableOptions.LoadType, "Upsert");
  EXPECT_EQ(destOptions.TableOptions.UpdateKey, "id");
  EXPECT_EQ(destOptions.DestFieldNames, (std::vector<std::string>{"id", "name", "born"}));
  EXPECT_EQ(loaded->MiscOptions().ErrorsToAllow, 7);
  EXPECT_EQ(loaded->MiscOptions().LogFile, logPath);

  // Reopened: the summary page first, every page as saved, nothing changed.
  auto wizard = NewWizard();
  bool asked = false;
  wizard->OnQuestion = [&](const QString&) { return asked = true, false; };
  wizard->RunSessionFile(sessionPath);
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 2) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(SummaryPage(*wizard).ErrorsEdit()->value(), 7);
  EXPECT_EQ(SummaryPage(*wizard).LogFileEdit()->text().toStdString(), logPath);
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  TSetTableDlg& dest = DestPage(*wizard);
  EXPECT_EQ(dest.TableBox()->currentText(), "people");
  EXPECT_EQ(dest.LoadTypeBox()->currentText(), "Upsert");
  EXPECT_EQ(dest.UpdateKeyBox()->currentText(), "id");
  const std::vector<TFieldMapRow> rows = dest.FieldGrid()->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].Dest, "born");
  EXPECT_EQ(rows[2].Format, "yyyy-mm-dd hh:mi:ss") << "the format the samples show";
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(SourcePage(*wizard).TableBox()->currentText(), "people");
  EXPECT_TRUE(messages.empty()) << messages[0];
  wizard->close();
  EXPECT_FALSE(asked) << "a session as saved is not changed";
  EXPECT_TRUE(wizard->isHidden());
}

// The count lines of a run's log file, without time stamps and elapsed times.
std::vector<std::string> CountLines(const std::string& logPath) {
  std::vector<std::string> lines;
  std::istringstream text(TryReadFileBytes(logPath).value_or(""));
  static const std::regex kCount(R"((\d+ records|rows can not convert|Success|Partly|Failed))");
  static const std::regex kElapsed(R"(Elapsed: [^ .]*(\.\d+)?)");
  for (std::string line; std::getline(text, line);) {
    const size_t stamp = line.find("] ");
    if (stamp != std::string::npos) line = line.substr(stamp + 2);
    if (std::regex_search(line, kCount)) lines.push_back(std::regex_replace(line, kElapsed, "Elapsed:"));
  }
  return lines;
}

TEST_F(ConvertWizardTest, TheWizardRunsASessionAsTheCommandLineDoes) {
  {
    auto db = test::SqliteConnection(dir.File("shop.db"));
    db->Open();
    db->ExecSQL("insert into people values (4, 'Di', 'not a date'), (5, 'Ed', '2020-05-06')");
  }
  const std::string sessionPath = dir.File("same.uld");
  const std::string wizardLog = dir.File("wizard.log");
  const std::string lineLog = dir.File("cmdline.log");
  const std::string landedSql = "select id, name, born from dbo.people order by id";

  auto wizard = NewWizard();
  ToDestPage(*wizard, "people");
  wizard->Next();
  ASSERT_EQ(wizard->CurrentIndex(), 2);
  SummaryPage(*wizard).ErrorsEdit()->setValue(3);
  SummaryPage(*wizard).SetLogFile(wizardLog);
  ASSERT_TRUE(wizard->SaveAll());
  ASSERT_TRUE(wizard->SaveSessionAs(sessionPath));
  EXPECT_FALSE(RunToEnd(*wizard)) << "one row cannot convert";
  const test::Rows byWizard = test::QueryRows(target.GetConnection(), landedSql);
  ASSERT_EQ(byWizard.size(), 4u) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
  const QString memo = OutputPage(*wizard).OutputMemo()->toPlainText();
  EXPECT_NE(memo.indexOf("4 records"), -1) << memo.toStdString();
  target.GetConnection().ExecSQL("delete from dbo.people");

  TDBConvertObjectFactory sourceConvert;
  TDBConvertObjectFactory targetConvert;
  sourceConvert.SetConnection(&source.GetConnection());
  targetConvert.SetConnection(&target.GetConnection());
  TRunContext context(TDatabaseSides{&source, &target, &sourceConvert, &targetConvert},
                      TLoadSettings::From(TDBImportSettings::Instance(), TDBReadSettings::Instance()), TLog::Global());
  auto factory = TDBToDBSessionObjectFactory::Create();
  TConvertSessionCmdHandler handler(*factory, context);
  EXPECT_FALSE(handler.RunSessionFile(sessionPath, lineLog));
  EXPECT_EQ(test::QueryRows(target.GetConnection(), landedSql), byWizard);
  const std::vector<std::string> counts = CountLines(lineLog);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(CountLines(wizardLog), counts);
}

TEST_F(ConvertWizardTest, CreateNewTableOffersTheSourcesStructureForEditingAndMapsTheNewTable) {
  auto wizard = NewWizard();
  ToDestPage(*wizard, "people");
  TSetTableDlg& dest = DestPage(*wizard);
  TCreateTableDlg* dialog = nullptr;
  QObject::connect(&dest, &TSetTableDlg::CreateTableShown, [&](TCreateTableDlg* shown) { dialog = shown; });
  ASSERT_TRUE(dest.NewTableButton()->isVisible());
  dest.NewTableButton()->click();
  ASSERT_TRUE(test::WaitFor([&] { return dialog != nullptr; })) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(dialog->TableNameEdit()->text(), "people");
  EXPECT_EQ(dialog->SchemaBox()->currentText(), "dbo");
  QTableWidget& columns = *dialog->ColumnGrid();
  ASSERT_EQ(columns.rowCount(), 3);
  EXPECT_EQ(columns.item(0, TCreateTableDlg::kName)->text(), "id");
  EXPECT_EQ(columns.item(0, TCreateTableDlg::kPrimaryKey)->checkState(), Qt::Checked) << "the source's key";
  EXPECT_EQ(columns.item(1, TCreateTableDlg::kName)->text(), "name");

  // The user renames the table and a column and sets a type before creating it.
  dialog->TableNameEdit()->setText("people_copy");
  columns.item(1, TCreateTableDlg::kName)->setText("full_name");
  columns.item(1, TCreateTableDlg::kType)->setText("nvarchar(60)");
  std::vector<bool> ends;
  QObject::connect(dialog, &TCreateTableDlg::CreateEnded, [&](bool created) { ends.push_back(created); });
  dialog->OkButton()->click();
  ASSERT_TRUE(test::WaitFor([&] { return !ends.empty(); }));
  ASSERT_TRUE(ends[0]) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(test::WaitFor([&] { return dest.TableBox()->currentText() == "people_copy" && !wizard->Busy(); }));
  const std::vector<TFieldMapRow> rows = dest.FieldGrid()->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Dest, "id");
  EXPECT_EQ(rows[2].Dest, "born");
  EXPECT_EQ(test::QueryRows(target.GetConnection(),
                            "select column_name, data_type, character_maximum_length from information_schema.columns "
                            "where table_name = 'people_copy' and column_name = 'full_name'"),
            (test::Rows{{"full_name", "nvarchar", "60"}}));
}

TEST_F(ConvertWizardTest, CreateNewTableFromAQueryOffersItsColumnsAsARunWouldCreateThemAndMapsThem) {
  auto wizard = std::make_unique<TConvertWizard>("QueryToTable", source, target);
  wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
  wizard->RunNew();
  ASSERT_TRUE(Idle(*wizard));
  auto& query = dynamic_cast<TOpenQueryDlg&>(*wizard->Page(0));
  query.SqlEdit()->setPlainText("select id, name, born, length(name) * 1.5 as score from people");
  wizard->Next();
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 1) << (messages.empty() ? "" : messages[0]);
  TSetTableDlg& dest = DestPage(*wizard);
  TCreateTableDlg* dialog = nullptr;
  QObject::connect(&dest, &TSetTableDlg::CreateTableShown, [&](TCreateTableDlg* shown) { dialog = shown; });
  dest.NewTableButton()->click();
  ASSERT_TRUE(test::WaitFor([&] { return dialog != nullptr; })) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(Idle(*wizard));

  // The query's columns with the types a tables run gives a query's result when it creates the table.
  TCreateDestTableCommand command(*wizard->Session().RunContext());
  const TNameValueList unattended = QuerySourceColumnTypes(command, wizard->Session().SourceSetOptions().SourceOptions());
  QTableWidget& columns = *dialog->ColumnGrid();
  std::vector<std::pair<std::string, std::string>> offered;
  for (int row = 0; row < columns.rowCount(); ++row) {
    offered.emplace_back(columns.item(row, TCreateTableDlg::kName)->text().toStdString(),
                         columns.item(row, TCreateTableDlg::kType)->text().toStdString());
  }
  EXPECT_EQ(offered, unattended.Entries());
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered[3].first, "score");
  EXPECT_EQ(dialog->TableNameEdit()->text(), "Data") << "the name proposed for a query's table";
  for (int row = 0; row < columns.rowCount(); ++row) {
    EXPECT_EQ(columns.item(row, TCreateTableDlg::kPrimaryKey)->checkState(), Qt::Unchecked) << "a result has no keys";
  }

  // The user names the table and narrows the name column before creating it.
  dialog->TableNameEdit()->setText("people_query");
  columns.item(1, TCreateTableDlg::kType)->setText("nvarchar(60)");
  std::vector<bool> ends;
  QObject::connect(dialog, &TCreateTableDlg::CreateEnded, [&](bool created) { ends.push_back(created); });
  dialog->OkButton()->click();
  ASSERT_TRUE(test::WaitFor([&] { return !ends.empty(); }));
  ASSERT_TRUE(ends[0]) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(test::WaitFor([&] { return dest.TableBox()->currentText() == "people_query" && !wizard->Busy(); }));

  test::Rows expected;
  for (const auto& [name, type] : offered) {
    const std::string sql = "select data_type from information_schema.columns where table_name = 'people_query' "
                            "and column_name = '" + name + "'";
    expected.push_back({name, test::QueryRows(target.GetConnection(), sql).at(0).at(0)});
  }
  EXPECT_EQ(expected[1], (std::vector<std::string>{"name", "nvarchar"}));
  EXPECT_EQ(test::QueryRows(target.GetConnection(),
                            "select character_maximum_length from information_schema.columns "
                            "where table_name = 'people_query' and column_name = 'name'"),
            (test::Rows{{"60"}}));
  for (size_t i = 0; i < offered.size(); ++i) {
    if (i == 1) continue;
    // The server's name of the type offered, without its size.
    EXPECT_EQ(offered[i].second.substr(0, expected[i][1].size()), expected[i][1]) << offered[i].first;
  }

  // Every query column maps to its column of the new table, and the rows land there.
  const std::vector<TFieldMapRow> rows = dest.FieldGrid()->Rows();
  ASSERT_EQ(rows.size(), 4u);
  for (const TFieldMapRow& row : rows) {
    EXPECT_TRUE(row.Include) << row.Source;
    EXPECT_EQ(row.Dest, row.Source);
  }
  EXPECT_TRUE(wizard->NextButton()->isEnabled()) << wizard->ProblemLabel()->text().toStdString();
  wizard->Next();
  ASSERT_EQ(wizard->CurrentIndex(), 2);
  ASSERT_TRUE(RunToEnd(*wizard)) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
  EXPECT_EQ(test::QueryRows(target.GetConnection(), "select id, name, score from dbo.people_query order by id"),
            (test::Rows{{"1", "Ann", "4.5"}, {"2", "Bo", "3"}, {"3", "Cy", "3"}}));
}

TEST_F(ConvertWizardTest, SummaryRowsErrorsAndLogFile) {
  auto wizard = NewWizard();
  ToDestPage(*wizard, "people");
  wizard->Next();
  ASSERT_EQ(wizard->CurrentIndex(), 2);
  TPreviewSummaryDlg& summary = SummaryPage(*wizard);
  EXPECT_EQ(summary.ConvertRowsBox()->currentText(), "All");
  EXPECT_TRUE(summary.ConvertRowsEdit()->isHidden());
  EXPECT_TRUE(summary.SkipRowsEdit()->isHidden());
  EXPECT_EQ(summary.SkipRowsEdit()->minimum(), 0) << "no number box goes below its minimum";
  EXPECT_EQ(summary.ErrorsEdit()->minimum(), 0);

  summary.ConvertRowsBox()->setCurrentText("Part");
  EXPECT_FALSE(summary.ConvertRowsEdit()->isHidden());
  EXPECT_FALSE(summary.SkipRowsEdit()->isHidden());
  summary.ConvertRowsEdit()->setValue(2);
  summary.SkipRowsEdit()->setValue(1);
  summary.SaveSessionOptions();
  EXPECT_EQ(wizard->Session().RowsSelectOptions().LoadRows, 2);
  EXPECT_EQ(wizard->Session().RowsSelectOptions().SkipRows, 1);
  summary.ConvertRowsBox()->setCurrentText("All");
  EXPECT_TRUE(summary.ConvertRowsEdit()->isHidden()) << "All hides the row count again";
  summary.SaveSessionOptions();
  EXPECT_EQ(wizard->Session().RowsSelectOptions().LoadRowsType, "All");
  EXPECT_EQ(wizard->Session().RowsSelectOptions().LoadRows, 0);

  // A folder that cannot be written: said, and the edit emptied.
  EXPECT_FALSE(summary.LogFileEdit()->text().isEmpty()) << "the default log file";
  messages.clear();
  summary.SetLogFile("/proc/no-such-folder/run.log");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Can not create log file \"/proc/no-such-folder/run.log\": ", 0), 0u) << messages[0];
  EXPECT_EQ(messages[0].substr(messages[0].size() - 29), ", please select another file.");
  EXPECT_TRUE(summary.LogFileEdit()->text().isEmpty());
  // An existing log keeps what it holds.
  const std::string kept = dir.File("kept.log");
  test::WriteBytes(kept, "earlier run\n");
  summary.SetLogFile(kept);
  EXPECT_EQ(summary.LogFileEdit()->text().toStdString(), kept);
  EXPECT_EQ(TryReadFileBytes(kept).value_or(""), "earlier run\n");

  // A row window converts only its rows.
  summary.ConvertRowsBox()->setCurrentText("Part");
  summary.ConvertRowsEdit()->setValue(1);
  summary.SkipRowsEdit()->setValue(1);
  ASSERT_TRUE(RunToEnd(*wizard)) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
  EXPECT_EQ(test::QueryRows(target.GetConnection(), "select id from dbo.people"), (test::Rows{{"2"}}));
}

TEST_F(ConvertWizardTest, AHandWrittenSessionWithoutFieldListOpensWithEveryColumn) {
  const std::string path = dir.File("hand.uld");
  test::WriteBytes(path, "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceTable=people\n"
                   "DestSchema=dbo\nDestTable=people\nLoadType=0\nErrorsToAllow=0\n");
  auto wizard = NewWizard();
  wizard->RunSessionFile(path);
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 2) << (messages.empty() ? "" : messages[0]);
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  const std::vector<TFieldMapRow> rows = DestPage(*wizard).FieldGrid()->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].Include && rows[1].Include && rows[2].Include);
}

TEST_F(ConvertWizardTest, AMissingSourceTableIsNamedWhenTheSessionOpens) {
  const std::string path = dir.File("gone.uld");
  test::WriteBytes(path, "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceTable=gone\n"
                   "DestSchema=dbo\nDestTable=people\nLoadType=0\n");
  auto wizard = NewWizard();
  wizard->RunSessionFile(path);
  ASSERT_TRUE(Idle(*wizard));
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Source DB Table: \"gone\" not exists."), messages.end());
}

TEST_F(ConvertWizardTest, StopEndsALongRunAndKeepsTheWindowAnswering) {
  {
    auto db = test::SqliteConnection(dir.File("shop.db"));
    db->Open();
    db->ExecSQL("create table big (n integer, t text)");
    db->ExecSQL("with recursive c(n) as (select 1 union all select n + 1 from c where n < 200000) "
                "insert into big select n, 'row ' || n from c");
  }
  target.GetConnection().ExecSQL("create table dbo.big (n int, t nvarchar(40))");
  auto wizard = NewWizard();
  ToDestPage(*wizard, "big");
  wizard->Next();
  ASSERT_EQ(wizard->CurrentIndex(), 2);
  bool ended = false;
  QObject::connect(wizard.get(), &TConvertWizard::ConversionEnded, [&](bool) { ended = true; });
  wizard->Next();
  TOutputDlg& output = OutputPage(*wizard);
  EXPECT_FALSE(output.CloseButton()->isEnabled());
  EXPECT_FALSE(output.PageBackButton()->isEnabled());
  EXPECT_FALSE(output.SaveSessionButton()->isEnabled());
  EXPECT_TRUE(output.ViewButton()->isVisible());
  EXPECT_FALSE(output.ViewButton()->isEnabled());
  EXPECT_TRUE(output.StopButton()->isEnabled());
  EXPECT_FALSE(wizard->CloseQuery()) << "no closing while the run goes";
  ASSERT_TRUE(test::WaitFor([&] { return wizard->ConversionRun().Progress().ItemRead > 0 || ended; }, 60000));
  ASSERT_FALSE(ended) << "the run should still be going";
  ASSERT_TRUE(test::WaitFor([&] { return output.MessageLabel()->text().contains("rows"); }, 5000));
  const auto stopped = std::chrono::steady_clock::now();
  output.StopButton()->click();
  EXPECT_TRUE(output.CloseButton()->isEnabled());
  EXPECT_EQ(wizard->windowTitle(), "QuarrowConvert Stop");
  ASSERT_TRUE(test::WaitFor([&] { return !wizard->ConversionRun().Running(); }, 30000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped);
  EXPECT_LT(took.count(), 1200) << "the run ends within about a second of Stop";
  ASSERT_TRUE(test::WaitFor([&] { return ended; }, 5000));
  const QString memo = output.OutputMemo()->toPlainText();
  EXPECT_EQ(memo.count("Stopped"), 1) << memo.toStdString();
  EXPECT_EQ(output.NotifyLabel()->text(), "Stopped") << "a stopped run is not a failed one";
  EXPECT_FALSE(output.MessageLabel()->text().contains("left")) << output.MessageLabel()->text().toStdString();
  EXPECT_TRUE(output.SaveSessionButton()->isEnabled());
  EXPECT_FALSE(output.StopButton()->isEnabled());
  const int landed = std::stoi(test::QueryRows(target.GetConnection(), "select count(*) from dbo.big")[0][0]);
  EXPECT_LT(landed, 200000);
  EXPECT_EQ(wizard->ConversionRun().TotalConverted(), landed) << "the count is the rows that landed";
  EXPECT_NE(memo.indexOf(QString("%1 records").arg(landed)), -1) << memo.toStdString();
}

TEST_F(ConvertWizardTest, ClosingAChangedSessionAsksToSaveIt) {
  auto wizard = NewWizard();
  std::vector<std::string> questions;
  wizard->OnQuestion = [&](const QString& question) {
    questions.push_back(question.toStdString());
    return true;
  };
  const std::string saved = dir.File("asked.uld");
  wizard->OnChooseSessionFile = [&](TConvertWizard&) { return saved; };
  ToDestPage(*wizard, "people");
  wizard->close();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].substr(0, 25), "Save changed session now?");
  EXPECT_TRUE(FileExists(saved));
  EXPECT_TRUE(wizard->isHidden());
}

TEST_F(ConvertWizardTest, AQueryIsReadOnTheWayToTheTargetAndLoadedWithItsColumns) {
  const std::string sessionPath = dir.File("query.ulq");
  {
    auto wizard = std::make_unique<TConvertWizard>("QueryToTable", source, target);
    wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
    wizard->RunNew();
    ASSERT_TRUE(Idle(*wizard));
    auto& page = dynamic_cast<TOpenQueryDlg&>(*wizard->Page(0));
    EXPECT_NE(page.SqlEdit()->document()->findChild<TSqlHighlighter*>(), nullptr) << "coloured as in the SQL window";
    EXPECT_TRUE(wizard->BackButton()->isHidden());
    EXPECT_EQ(wizard->ProblemLabel()->text(), "Please input query.");
    page.ShowDataButton()->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Please input query."});
    page.SqlEdit()->setPlainText("select name, id from people where id > 1");
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    // Next reads the columns itself when Show Data was not pressed.
    wizard->Next();
    ASSERT_TRUE(Idle(*wizard));
    ASSERT_EQ(wizard->CurrentIndex(), 1);
    EXPECT_EQ(page.DataGrid()->rowCount(), 2);
    TSetTableDlg& dest = DestPage(*wizard);
    EXPECT_EQ(dest.TableBox()->currentText(), "") << "a query names no table";
    EXPECT_EQ(wizard->ProblemLabel()->text(), "select table name");
    dest.TableBox()->setCurrentText("people");
    ASSERT_TRUE(Idle(*wizard));
    const std::vector<TFieldMapRow> rows = dest.FieldGrid()->Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Dest, "name");
    EXPECT_EQ(rows[1].Dest, "id");
    wizard->Next();
    ASSERT_EQ(wizard->CurrentIndex(), 2);
    ASSERT_TRUE(RunToEnd(*wizard)) << OutputPage(*wizard).OutputMemo()->toPlainText().toStdString();
    EXPECT_EQ(test::QueryRows(target.GetConnection(), "select id, name, born from dbo.people order by id"),
              (test::Rows{{"2", "Bo", "<null>"}, {"3", "Cy", "<null>"}}));
    ASSERT_TRUE(wizard->SaveSessionAs(sessionPath));
  }
  ASSERT_EQ(TConvertWizard::ConvertTypeOfSessionFile(sessionPath), "QueryToTable");
  auto wizard = std::make_unique<TConvertWizard>("QueryToTable", source, target);
  wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
  wizard->RunSessionFile(sessionPath);
  ASSERT_TRUE(Idle(*wizard));
  ASSERT_EQ(wizard->CurrentIndex(), 2) << (messages.empty() ? "" : messages.back());
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(DestPage(*wizard).FieldGrid()->Rows()[1].Dest, "id");
  wizard->Back();
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(dynamic_cast<TOpenQueryDlg&>(*wizard->Page(0)).SqlEdit()->toPlainText(),
            "select name, id from people where id > 1");
}

TEST_F(ConvertWizardTest, MapFieldsOpensAStoredMapAsStoredElseMapsByName) {
  auto wizard = NewWizard();
  ToDestPage(*wizard, "people");
  TNameValueList maps;
  TFieldsMapper mapper;
  mapper.SourceOptions = &wizard->Session().SourceSetOptions().SourceOptions();
  mapper.DestOptions = &wizard->Session().DestSetOptions().DestOptions();
  mapper.FieldsMaps = &maps;
  EXPECT_EQ(mapper.Dialog().windowTitle(), "Map Fields");

  mapper.Prepare("people");
  EXPECT_EQ(mapper.CurrentItem, "people");
  EXPECT_EQ(mapper.GetMapString(), "-1;id;id;;0|-1;name;name;;0|-1;born;born;yyyy-mm-dd hh:mi:ss;0");
  EXPECT_FALSE(mapper.Dialog().Grid()->isColumnHidden(3)) << "a table destination offers formats";
  EXPECT_EQ(maps.Value("people"), "") << "preparing stores nothing";

  // A stored map wins over the name rules; a short entry loads with no format.
  maps.Set("people", "0;id;;;0|-1;name;id|-1;born;born;yyyy-mm-dd;0");
  mapper.Prepare("people");
  EXPECT_EQ(mapper.GetMapString(), "0;id;;;0|-1;name;id;;0|-1;born;born;yyyy-mm-dd;0");
}

TEST_F(ConvertWizardTest, TheMainWindowOpensNewAndSavedSessionsInTheWizard) {
  TMainForm window(source, target);
  EXPECT_FALSE(window.ConvertActions()[0]->isEnabled()) << "not before logon";
  window.ShowLoggedOn();
  EXPECT_EQ(window.ConvertActions()[0]->text(), "Table To Table");
  EXPECT_TRUE(window.ConvertActions()[0]->isEnabled());
  EXPECT_TRUE(window.SessionActions()[0]->isEnabled());
  window.ConvertActions()[0]->trigger();
  auto* wizard = window.findChild<TConvertWizard*>();
  ASSERT_NE(wizard, nullptr);
  wizard->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
  bool asked = false;
  wizard->OnQuestion = [&](const QString&) { return asked = true, false; };
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_TRUE(wizard->testAttribute(Qt::WA_DeleteOnClose));
  ASSERT_TRUE(Idle(*wizard));
  EXPECT_EQ(wizard->CurrentIndex(), 0);
  wizard->close();
  EXPECT_FALSE(asked) << "nothing chosen, nothing to save";
  EXPECT_TRUE(test::WaitFor([&] { return window.findChild<TConvertWizard*>() == nullptr; })) << "freed when closed";

  // A saved session of a kind with a wizard opens in it, at its summary, not as a document.
  const std::string path = dir.File("saved.uld");
  test::WriteBytes(path, "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceTable=people\n"
                   "DestSchema=dbo\nDestTable=people\nLoadType=0\nErrorsToAllow=0\n");
  window.OpenSession(QString::fromStdString(path));
  auto* saved = window.findChild<TConvertWizard*>();
  ASSERT_NE(saved, nullptr);
  saved->OnMessage = [this](const QString& text) { messages.push_back(text.toStdString()); };
  saved->OnQuestion = [&](const QString&) { return asked = true, false; };
  ASSERT_TRUE(Idle(*saved));
  EXPECT_EQ(saved->CurrentIndex(), 2) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(window.Documents()->subWindowList().isEmpty());
  saved->close();
  EXPECT_TRUE(test::WaitFor([&] { return window.findChild<TConvertWizard*>() == nullptr; }));
  window.Logoff();
}

// Calls `act` with the modal dialog of type T once it is up.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    act(*dialog);
  });
  timer->start();
}

TEST_F(ConvertWizardTest, SaveAndMakeBatchFileSavesThenOffersTheBatchFileOfTheSession) {
  auto wizard = NewWizard();
  ToDestPage(*wizard, "people");
  const std::string path = dir.File("nightly.uld");
  QString buttonText;
  std::vector<std::string> proposed;
  WhenModal<TSessionSaveDlg>([&](TSessionSaveDlg& save) {
    buttonText = save.MakeBatchButton()->text();
    save.FileEdit()->setText(QString::fromStdString(path));
    WhenModal<TLogonBatchFileCreateDlg>([&](TLogonBatchFileCreateDlg& batch) {
      for (QLineEdit* edit : {batch.SessionEdit(), batch.LogEdit(), batch.BatchEdit()}) {
        proposed.push_back(edit->text().toStdString());
      }
      batch.reject();
    });
    save.MakeBatchButton()->click();
  });
  ASSERT_TRUE(wizard->SaveSessionInteractive());
  EXPECT_EQ(buttonText, "Save && Make Batch File");
  EXPECT_EQ(wizard->Session().FileName, path);
  EXPECT_NE(test::ReadBytes(path).find("DestTable=people"), std::string::npos) << "saved before the batch file";
  EXPECT_EQ(proposed, (std::vector<std::string>{path, dir.File("nightly.log"), dir.File("nightly.sh")}));

  // OK saves alone.
  proposed.clear();
  WhenModal<TSessionSaveDlg>([&](TSessionSaveDlg& save) {
    EXPECT_EQ(save.FileEdit()->text().toStdString(), path);
    save.accept();
  });
  ASSERT_TRUE(wizard->SaveSessionInteractive());
  EXPECT_TRUE(proposed.empty());
}

TEST(SessionSaveDlgTest, ANameWithoutFolderGoesToTheDocumentsFolder) {
  test::UiApplication();
  std::string error;
  const std::string name = TSessionSaveDlg::CheckedFileName(" my copy ", "uld", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(name.substr(name.size() - 20), "/Quarrow/my_copy.uld");
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(TSessionSaveDlg::CheckedFileName("  ", "uld", error), "");
  EXPECT_EQ(error, "Please choose/enter Sessoin file.");
  EXPECT_EQ(TSessionSaveDlg::CheckedFileName("/proc/none/x.uld", "uld", error), "");
  EXPECT_EQ(error.rfind("Can not create Session file \"/proc/none/x.uld\": ", 0), 0u) << error;
  EXPECT_EQ(error.substr(error.size() - 29), ", please select another file.") << error;
}

}  // namespace
}  // namespace quarrow::ui
