// Opens the main window (both sides logged on, both trees expanded), a table's structure, the
// create-table dialog and its Sql Message, the drop question, a saved session, each logon page (the SQL Server one with its SSH page too), the start
// dialog, the SQL windows of both sides, the data viewer, the pages of the table-to-table and
// tables-to-tables wizards (a long run stopped part way among them), the batch-file dialog, the task list and the pages of the new-task
// wizard, and saves a PNG of each into a folder. scripts/screenshots.sh runs it on Xvfb (with a
// stand-in crontab).
// Usage: quarrow-screenshots OUT_DIR SQLITE_FILE SERVER PORT USER PASSWORD SESSION_FILE
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>
#include <sys/stat.h>

#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/UAppSettings.h"
#include "app/UClassRegistrations.h"
#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "ui/UConvertWizard.h"
#include "ui/ULogonBatchFileCreateDlg.h"
#include "ui/UTaskListForm.h"
#include "ui/UTaskWizard.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UOutputDlg.h"
#include "ui/USqlMessageForm.h"
#include "ui/UDBObjectView.h"
#include "ui/UFieldsMapper.h"
#include "ui/UGuiConversionRun.h"
#include "ui/UItemMapDlg.h"
#include "ui/UOpenTableDlg.h"
#include "ui/USelectSourceDBSchemaDlg.h"
#include "ui/USetTableDlg.h"
#include "ui/UDBTreeModel.h"
#include "ui/UDBToDBLogonForm.h"
#include "ui/UMainForm.h"
#include "ui/UResultModel.h"
#include "ui/USqlForm.h"
#include "ui/UViewDataForm.h"
#include "ui/UMsSqlLogonForm.h"
#include "ui/USSHLogonPage.h"
#include "ui/USessionDocument.h"
#include "ui/ULogViewerForm.h"
#include "ui/UStartTaskDlg.h"
#include "ui/UTextViewerForm.h"

namespace {

using quarrow::ui::TDBTreeModel;
using quarrow::ui::TNodeKind;

void Settle(int milliseconds = 300) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// Expands `index` and waits for its children.
void ExpandLoaded(QTreeView& tree, TDBTreeModel& model, const QModelIndex& index) {
  tree.expand(index);
  if (model.canFetchMore(index)) model.fetchMore(index);
  WaitFor([&] { return model.rowCount(index) > 0 && model.KindOf(model.index(0, 0, index)) != TNodeKind::Loading; });
}

// Tables and views, and the first table and view with their columns.
void ExpandTree(quarrow::ui::TDBObjectView& view) {
  WaitFor([&] { return view.Model() != nullptr && !view.Model()->Loading(); });
  TDBTreeModel& model = *view.Model();
  QTreeView& tree = *view.Tree();
  const QModelIndex database = model.index(0, 0);
  tree.expand(database);
  for (int group = 0; group < 2; ++group) {
    const QModelIndex objects = model.index(group, 0, database);
    ExpandLoaded(tree, model, objects);
    const QModelIndex first = model.index(0, 0, objects);
    if (first.isValid() && model.KindOf(first) != TNodeKind::Error) ExpandLoaded(tree, model, first);
  }
  Settle();
}

// Selects the first table of a tree (expanded already).
void SelectFirstTable(quarrow::ui::TDBObjectView& view) {
  TDBTreeModel& model = *view.Model();
  const QModelIndex tables = model.index(0, 0, model.index(0, 0));
  view.Tree()->setCurrentIndex(model.index(0, 0, tables));
}

bool Save(QWidget& widget, const std::string& file) {
  widget.activateWindow();
  Settle();
  const bool ok = widget.grab().save(QString::fromStdString(file), "PNG");
  std::cout << (ok ? "saved " : "could not save ") << file << "\n";
  return ok;
}

// A wizard driven by the program: its messages go to the log, every question is answered no, and
// it has the size of the pictures.
void Unattended(quarrow::ui::TConvertWizard& wizard) {
  wizard.OnMessage = [](const QString& text) { std::cerr << text.toStdString() << "\n"; };
  wizard.OnQuestion = [](const QString&) { return false; };
  wizard.resize(980, 640);
}

// A run of generated order lines, long enough that Stop lands part way: the page running, then
// stopped with what it had copied. The tables exist only for these two pictures.
bool SaveStoppedRun(quarrow::TDBObjectFactory& source, quarrow::TDBObjectFactory& target, const std::string& out) {
  using quarrow::ui::TConvertWizard;
  source.GetConnection().ExecSQL("create table order_lines (id integer primary key, order_id integer, sku text, quantity integer)");
  source.GetConnection().ExecSQL(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400000) "
      "insert into order_lines select i, (i + 2) / 3, 'SKU-' || (i % 250), i % 9 + 1 from n");
  target.GetConnection().ExecSQL(
      "create table dbo.order_lines (id int not null primary key, order_id int, sku nvarchar(20), quantity int)");
  bool ok = false;
  {
    TConvertWizard wizard("TableToTable", source, target);
    Unattended(wizard);
    auto idle = [&] { return WaitFor([&] { return !wizard.Busy(); }); };
    wizard.RunNew();
    idle();
    dynamic_cast<quarrow::ui::TOpenTableDlg&>(*wizard.Page(0)).TableBox()->setCurrentText("order_lines");
    idle();
    wizard.Next();
    idle();
    wizard.Next();
    idle();
    bool ended = false;
    QObject::connect(&wizard, &TConvertWizard::ConversionEnded, [&](bool) { ended = true; });
    wizard.Next();
    auto& output = dynamic_cast<quarrow::ui::TOutputDlg&>(*wizard.Page(3));
    // Well into the rows, and far from their end.
    ok = WaitFor([&] { return wizard.ConversionRun().Progress().ItemRead >= 20000 || ended; }) && !ended;
    ok = Save(wizard, out + "/wizard-convert-running.png") && ok;
    output.StopButton()->click();
    ok = WaitFor([&] { return ended; }) && ok;
    ok = Save(wizard, out + "/wizard-convert-stopped.png") && ok;
    if (output.NotifyLabel()->text() != "Stopped" || wizard.ConversionRun().TotalConverted() >= 400000) {
      std::cerr << "the run was not stopped part way\n";
      ok = false;
    }
    wizard.close();
  }
  source.GetConnection().ExecSQL("drop table order_lines");
  target.GetConnection().ExecSQL("drop table dbo.order_lines");
  return ok;
}

// The table-to-table wizard on each page: customers upserted into dbo.customers, then run.
bool SaveWizardPages(quarrow::TDBObjectFactory& source, quarrow::TDBObjectFactory& target, const std::string& out) {
  using quarrow::ui::TConvertWizard;
  TConvertWizard wizard("TableToTable", source, target);
  Unattended(wizard);
  auto idle = [&] { return WaitFor([&] { return !wizard.Busy(); }); };
  wizard.RunNew();
  idle();
  dynamic_cast<quarrow::ui::TOpenTableDlg&>(*wizard.Page(0)).TableBox()->setCurrentText("customers");
  idle();
  bool ok = Save(wizard, out + "/wizard-source-table.png");
  wizard.Next();
  idle();
  auto& dest = dynamic_cast<quarrow::ui::TSetTableDlg&>(*wizard.Page(1));
  dest.LoadTypeBox()->setCurrentText("Upsert");
  dest.UpdateKeyBox()->setCurrentText("id");
  idle();
  ok = Save(wizard, out + "/wizard-target-table.png") && ok;
  wizard.Next();
  idle();
  ok = Save(wizard, out + "/wizard-summary.png") && ok;
  bool ended = false;
  QObject::connect(&wizard, &TConvertWizard::ConversionEnded, [&](bool) { ended = true; });
  wizard.Next();
  WaitFor([&] { return ended; });
  ok = Save(wizard, out + "/wizard-convert.png") && ok;
  wizard.close();
  return SaveStoppedRun(source, target, out) && ok;
}

// The tables-to-tables wizard: customers into dbo.customers (matched by name), orders and
// orders_2022 into tables the run creates; the "Map Fields" dialog of the customers row; the run.
bool SaveTableSetWizardPages(quarrow::TDBObjectFactory& source, quarrow::TDBObjectFactory& target, const std::string& out) {
  using quarrow::ui::TConvertWizard;
  TConvertWizard wizard("TableSetToTableSet", source, target);
  Unattended(wizard);
  auto idle = [&] { return WaitFor([&] { return !wizard.Busy(); }); };
  wizard.RunNew();
  idle();
  dynamic_cast<quarrow::ui::TSelectSourceDBSchemaDlg&>(*wizard.Page(0)).CheckItems({"customers", "orders", "orders_2022"});
  bool ok = Save(wizard, out + "/wizard-source-set.png");
  wizard.Next();
  idle();
  ok = Save(wizard, out + "/wizard-target-set.png") && ok;
  wizard.Next();
  idle();
  ok = Save(wizard, out + "/wizard-item-map.png") && ok;

  auto& map = dynamic_cast<quarrow::ui::TItemMapDlg&>(*wizard.Page(2));
  QDialog& dialog = map.Mapper().Dialog();
  bool shown = false;
  auto* timer = new QTimer(&dialog);
  timer->setInterval(50);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    if (!dialog.isVisible() || shown) return;
    shown = true;
    timer->stop();
    ok = Save(dialog, out + "/wizard-map-fields.png") && ok;
    dialog.accept();
  });
  timer->start();
  map.ConfigFields(0);
  ok = WaitFor([&] { return shown && !dialog.isVisible(); }) && ok;
  idle();

  wizard.Next();
  idle();
  bool ended = false;
  QObject::connect(&wizard, &TConvertWizard::ConversionEnded, [&](bool) { ended = true; });
  wizard.Next();
  WaitFor([&] { return ended; });
  idle();
  ok = Save(wizard, out + "/wizard-convert-set.png") && ok;
  wizard.close();
  return ok;
}

// The batch-file dialog for the sample session, the task list (of the stand-in crontab the
// script sets up) and each page of the new-task wizard.
bool SaveBatchAndSchedulerScreens(quarrow::TDBObjectFactory& source, quarrow::TDBObjectFactory& target,
                                  const std::string& session, QWidget* parent, const std::string& out) {
  using namespace quarrow::ui;
  TLogonBatchFileCreateDlg batch(&source.GetLogon().GetLogonOption(), &target.GetLogon().GetLogonOption(), parent);
  batch.SetSessionFile(session);
  batch.show();
  bool ok = Save(batch, out + "/batch-file.png");
  batch.hide();

  TTaskListForm tasks(parent, "cron");
  tasks.OnMessage = [](const QString& text) { std::cerr << text.toStdString() << "\n"; };
  tasks.show();
  ok = WaitFor([&] { return !tasks.Busy(); }) && ok;
  tasks.SelectTasks({"shop-nightly"});
  ok = Save(tasks, out + "/task-list.png") && ok;
  tasks.hide();

  const std::string script = QDir::homePath().toStdString() + "/shop.sh";
  std::ofstream(script) << "#!/bin/sh\n";
  ::chmod(script.c_str(), 0755);
  TTaskWizard wizard(script, "cron", {"shop-nightly"}, parent);
  wizard.OnMessage = [](const QString& text) { std::cerr << text.toStdString() << "\n"; };
  wizard.show();
  ok = Save(wizard, out + "/task-wizard-custom-data.png") && ok;
  wizard.Next();
  wizard.NameEdit()->setText("shop-weekly");
  wizard.KindList()->setCurrentRow(2);
  ok = Save(wizard, out + "/task-wizard-task-name.png") && ok;
  wizard.Next();
  wizard.TimeEdit()->setTime(QTime(6, 30));
  wizard.WeekdayBox(1)->setChecked(true);
  wizard.WeekdayBox(5)->setChecked(true);
  ok = Save(wizard, out + "/task-wizard-trigger-details.png") && ok;
  wizard.Next();
  ok = wizard.CurrentPage() == TTaskWizard::kFinish && ok;
  ok = Save(wizard, out + "/task-wizard-finish.png") && ok;
  wizard.hide();
  return ok;
}

// The create-table dialog of the target tree: designed, its SQL, and the message after creating.
bool SaveCreateTable(quarrow::ui::TMainForm& window, const std::string& out) {
  using quarrow::ui::TCreateTableDlg;
  TCreateTableDlg* dialog = nullptr;
  QObject::connect(window.TargetView(), &quarrow::ui::TDBObjectView::CreateTableShown,
                   [&](TCreateTableDlg* shown) { dialog = shown; });
  window.TargetView()->CreateTableAction()->trigger();
  if (dialog == nullptr) return false;
  dialog->TableNameEdit()->setText("shop_returns");
  quarrow::TNameValueList fields;
  fields.Set("id", "bigint");
  fields.Set("order id", "bigint");
  fields.Set("reason", "nvarchar(255)");
  fields.Set("returned_at", "datetime");
  dialog->FillFromSourceFields(fields);
  dialog->ColumnGrid()->item(0, TCreateTableDlg::kNotNull)->setCheckState(Qt::Checked);
  dialog->ColumnGrid()->item(0, TCreateTableDlg::kPrimaryKey)->setCheckState(Qt::Checked);
  dialog->ColumnGrid()->item(0, TCreateTableDlg::kAutoIncrement)->setCheckState(Qt::Checked);
  dialog->ColumnGrid()->item(3, TCreateTableDlg::kDefault)->setText("2024-01-01");
  bool ok = Save(*dialog, out + "/create-table-columns.png");
  dialog->Pages()->setCurrentIndex(1);
  dialog->InsertRow();
  dialog->IndexGrid()->item(0, TCreateTableDlg::kIndexName)->setText("ix_returns_order");
  dialog->IndexGrid()->item(0, TCreateTableDlg::kIndexColumns)->setText("order_id");
  ok = Save(*dialog, out + "/create-table-indexes.png") && ok;
  dialog->ShowSql();
  ok = Save(*dialog, out + "/create-table-sql.png") && ok;
  dialog->ShowForm();
  bool ended = false;
  QObject::connect(dialog, &TCreateTableDlg::CreateEnded, [&](bool) { ended = true; });
  quarrow::ui::TSqlMessageForm* message = nullptr;
  dialog->OkButton()->click();
  if (!WaitFor([&] { return ended; })) return false;
  message = window.TargetView()->findChild<quarrow::ui::TSqlMessageForm*>();
  if (message == nullptr) return false;
  ok = Save(*message, out + "/sql-message.png") && ok;
  message->close();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: quarrow-screenshots OUT_DIR SQLITE_FILE SERVER PORT USER PASSWORD SESSION_FILE\n";
    return 2;
  }
  const std::string out = argv[1];
  QApplication app(argc, argv);
  try {
    quarrow::RegisterProgramClasses();
    quarrow::TDebugHelper::DebugLog();  // as the program does at start: the log window shows it
    quarrow::TAppSettings::Instance().ShowLaunch = false;  // the start dialog is taken on its own below
    quarrow::TDBObjectFactory source("Sqlite");
    quarrow::TDBObjectFactory target("MsSql");
    source.GetLogon().LogonFromCmd({{"sqlite_database", argv[2]}});
    target.GetLogon().LogonFromCmd({{"mssql_server", argv[3]}, {"mssql_port", argv[4]}, {"mssql_database", "master"},
                                    {"mssql_username", argv[5]}, {"mssql_password", argv[6]}, {"mssql_auth", "server"}});

    quarrow::ui::TMainForm window(source, target);
    window.ShowLoggedOn();
    window.show();
    ExpandTree(*window.SourceView());
    ExpandTree(*window.TargetView());
    bool ok = Save(window, out + "/main-window-source.png");
    auto* panel = qobject_cast<QTabWidget*>(window.SourceView()->parentWidget()->parentWidget());
    if (panel != nullptr) panel->setCurrentIndex(1);
    ok = Save(window, out + "/main-window-target.png") && ok;
    if (panel != nullptr) panel->setCurrentIndex(0);

    // A table's structure, and the question before a drop.
    SelectFirstTable(*window.SourceView());
    quarrow::ui::TCreateTableDlg* structure = nullptr;
    QObject::connect(window.SourceView(), &quarrow::ui::TDBObjectView::TableStructShown,
                     [&](quarrow::ui::TCreateTableDlg* form) { structure = form; });
    window.SourceView()->ViewStructAction()->trigger();
    if (WaitFor([&] { return structure != nullptr; })) {
      ok = Save(*structure, out + "/table-struct.png") && ok;
      structure->close();
    } else {
      ok = false;
    }
    ok = SaveCreateTable(window, out) && ok;
    std::unique_ptr<QMessageBox> question(quarrow::ui::TDBObjectView::NewDropQuestion(
        window.SourceView()->SelectedTable(), &window));
    question->show();
    ok = Save(*question, out + "/drop-table.png") && ok;
    question.reset();

    // A saved session as a document.
    if (window.OpenSessionFile(QString::fromLocal8Bit(argv[7])) != nullptr) {
      ok = Save(window, out + "/session-document.png") && ok;
      window.Documents()->closeAllSubWindows();
    } else {
      ok = false;
    }

    quarrow::ui::TDBToDBLogonForm& logon = *window.LogonForm();
    logon.show();
    logon.Pages()->setCurrentIndex(0);
    ok = Save(logon, out + "/logon-sqlite.png") && ok;
    logon.Pages()->setCurrentIndex(1);
    ok = Save(logon, out + "/logon-sqlserver.png") && ok;
    if (auto* mssql = qobject_cast<quarrow::ui::TMsSqlLogonForm*>(logon.TargetForm()); mssql != nullptr) {
      quarrow::ui::TSSHLogonPage& ssh = *mssql->SSHPage();
      ssh.UseSSHBox()->setChecked(true);
      ssh.HostEdit()->setText("gateway.example.com");
      ssh.UserEdit()->setText("loader");
      ssh.AuthenticationBox()->setCurrentText(quarrow::ui::TSSHLogonPage::kKeyFile);
      ssh.KeyFileEdit()->setText("/home/loader/.ssh/id_ed25519");
      ssh.PassphraseEdit()->setText("not a real one");
      mssql->Pages()->setCurrentWidget(&ssh);
      ok = Save(logon, out + "/logon-sqlserver-ssh.png") && ok;
    }
    logon.hide();

    ok = SaveWizardPages(source, target, out) && ok;
    ok = SaveBatchAndSchedulerScreens(source, target, argv[7], &window, out) && ok;

    quarrow::TAppSettings::Instance().ShowLaunch = true;
    quarrow::ui::TStartTaskDlg start(&window);
    start.show();
    ok = Save(start, out + "/start-dialog.png") && ok;
    start.hide();

    // The SQL windows: a table of the source opened from the tree, and a script on the target
    // whose counts go to the messages before its rows fill the grid.
    auto finished = [](quarrow::ui::TSqlForm* form) {
      return WaitFor([form] { return !form->Running() && !form->Model()->Fetching(); });
    };
    if (panel != nullptr) panel->setCurrentIndex(0);
    quarrow::ui::TSqlForm* sourceSql = window.ViewTableData(false, "", "customers");
    ok = finished(sourceSql) && ok;
    ok = Save(window, out + "/sql-window-source.png") && ok;
    if (panel != nullptr) panel->setCurrentIndex(1);
    quarrow::ui::TSqlForm* targetSql = window.OpenSqlWindow(true, "Target SQL Server: Query");
    targetSql->SetSql(
        "-- Two products, one without weight and picture\n"
        "insert into dbo.shop_products (id, name, price, weight_kg, picture)\n"
        "values (1, N'Kettle', 24.50, 1.2, 0x89504E470D0A1A0A0000000D49484452),\n"
        "       (2, N'Mug', 6.00, NULL, NULL)\nGO\nPRINT 'Products loaded'");
    targetSql->RunSql();
    ok = finished(targetSql) && ok;
    ok = Save(window, out + "/sql-window-messages.png") && ok;
    targetSql->SetSql("select id, name, price, weight_kg, picture\nfrom dbo.shop_products\norder by id");
    targetSql->RunSql();
    ok = finished(targetSql) && ok;
    ok = Save(window, out + "/sql-window-target.png") && ok;

    // The binary picture of the first product, whole in the text viewer.
    if (targetSql->ShowLongValue(targetSql->Model()->index(0, 4))) {
      targetSql->TextViewer()->resize(520, 260);
      ok = Save(*targetSql->TextViewer(), out + "/text-viewer.png") && ok;
      targetSql->TextViewer()->hide();
    } else {
      ok = false;
    }

    // A typed change in the source table's grid, waiting for Post.
    if (panel != nullptr) panel->setCurrentIndex(0);
    window.Documents()->setActiveSubWindow(window.Documents()->subWindowList().front());
    quarrow::ui::TResultModel& rows = *sourceSql->Model();
    rows.setData(rows.index(1, 1), "Changed, not posted yet", Qt::EditRole);
    sourceSql->Grid()->setCurrentIndex(rows.index(1, 1));
    ok = Save(window, out + "/sql-window-edit.png") && ok;
    rows.CancelUpdates();

    // The Window menu over the open documents.
    window.FillWindowMenu();
    window.WindowMenu()->popup(window.mapToGlobal(QPoint(200, 30)));
    ok = Save(*window.WindowMenu(), out + "/window-menu.png") && ok;
    window.WindowMenu()->hide();

    // The application log.
    quarrow::ui::TLogViewerForm* log = window.ShowLog();
    ok = WaitFor([&] { return !log->Memo()->toPlainText().isEmpty(); }) && ok;  // filled on its timer
    ok = Save(*log, out + "/log-window.png") && ok;
    log->hide();

    // A saved session run from its tab.
    window.Documents()->closeAllSubWindows();
    if (quarrow::ui::TSessionDocument* document = window.OpenSessionFile(QString::fromLocal8Bit(argv[7]))) {
      bool runEnded = false;
      QObject::connect(document, &quarrow::ui::TSessionDocument::RunEnded, [&](bool) { runEnded = true; });
      document->Run();
      WaitFor([&] { return runEnded; });
      ok = Save(window, out + "/session-run.png") && ok;
      window.Documents()->closeAllSubWindows();
    } else {
      ok = false;
    }

    quarrow::ui::TViewDataForm viewer(source.GetConnection(), &window);
    viewer.Open("select * from orders");
    viewer.show();
    ok = WaitFor([&] { return !viewer.Model()->Running() && !viewer.Model()->Fetching(); }) && ok;
    ok = Save(viewer, out + "/view-data.png") && ok;
    viewer.hide();

    // Last: its run fills tables the pictures above show empty.
    ok = SaveTableSetWizardPages(source, target, out) && ok;

    window.Logoff();
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
