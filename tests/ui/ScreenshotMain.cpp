// Opens the main window (both sides logged on, both trees expanded), a table's structure, the drop
// question, a saved session, each logon page (the SQL Server one with its SSH page too), the start
// dialog, the SQL windows of both sides, the data viewer and the pages of the table-to-table
// wizard, and saves a PNG of each into a folder. scripts/screenshots.sh runs it on Xvfb.
// Usage: quarrow-screenshots OUT_DIR SQLITE_FILE SERVER PORT USER PASSWORD SESSION_FILE
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "app/UAppSettings.h"
#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "ui/UConvertWizard.h"
#include "ui/UDBObjectView.h"
#include "ui/UOpenTableDlg.h"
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
#include "ui/UTableStructForm.h"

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

// The table-to-table wizard on each page: customers upserted into dbo.customers, then run.
bool SaveWizardPages(quarrow::TDBObjectFactory& source, quarrow::TDBObjectFactory& target, const std::string& out) {
  using quarrow::ui::TConvertWizard;
  TConvertWizard wizard("TableToTable", source, target);
  wizard.OnMessage = [](const QString& text) { std::cerr << text.toStdString() << "\n"; };
  wizard.OnQuestion = [](const QString&) { return false; };
  wizard.resize(980, 640);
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
    quarrow::ui::TTableStructForm* structure = nullptr;
    QObject::connect(window.SourceView(), &quarrow::ui::TDBObjectView::TableStructShown,
                     [&](quarrow::ui::TTableStructForm* form) { structure = form; });
    window.SourceView()->ViewStructAction()->trigger();
    if (WaitFor([&] { return structure != nullptr; })) {
      ok = Save(*structure, out + "/table-struct.png") && ok;
      structure->close();
    } else {
      ok = false;
    }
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

    window.Logoff();
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
