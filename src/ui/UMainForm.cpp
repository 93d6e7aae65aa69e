#include "ui/UMainForm.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFileDialog>
#include <QtCore/QFileInfo>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <exception>
#include <utility>

#include "app/UAppSettings.h"
#include "session/UConvertSessionObjectFactory.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "ui/UDBLogonForm.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBToDBLogonForm.h"
#include "ui/UQtText.h"
#include "ui/USqlForm.h"
#include "ui/UMainFormWizards.h"
#include "ui/UStartTaskDlg.h"

namespace quarrow::ui {

TMainForm::TMainForm(TDBObjectFactory& source, TDBObjectFactory& target, QWidget* parent)
    : QMainWindow(parent), source_(source), target_(target) {
  setWindowTitle("Quarrow");
  BuildActions();
  BuildSessionActions();
  ConnectWizardActions();
  BuildMenus();
  BuildToolBar();

  panel_ = new QTabWidget(this);
  sourceView_ = new TDBObjectView(panel_);
  targetView_ = new TDBObjectView(panel_);
  panel_->addTab(sourceView_, "Source DB");
  panel_->addTab(targetView_, "Target DB");
  auto* dock = new QDockWidget(this);
  dock->setObjectName("DatabaseTrees");
  dock->setTitleBarWidget(new QWidget(dock));
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->setWidget(panel_);
  addDockWidget(Qt::LeftDockWidgetArea, dock);
  resizeDocks({dock}, {420}, Qt::Horizontal);

  documents_ = new QMdiArea(this);
  documents_->setViewMode(QMdiArea::TabbedView);
  documents_->setTabsClosable(true);
  setCentralWidget(documents_);
  BuildWindowMenu();
  statusBar()->showMessage("Not Logged On");
  ConnectSqlWindows();
  SetLoggedOn(false);
  resize(1000, 680);
}

TMainForm::~TMainForm() = default;

QAction* TMainForm::NewAction(const QString& caption, bool enabled) {
  auto* action = new QAction(caption, this);
  action->setEnabled(enabled);
  return action;
}

void TMainForm::BuildActions() {
  actLogon_ = NewAction("Logon", true);
  actLogon_->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
  actLogoff_ = NewAction("Logoff", false);
  actLogoff_->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
  actExit_ = NewAction("Exit", true);
  actExit_->setShortcut(QKeySequence::Quit);
  for (const char* caption : {"Table To Table", "Query To Table", "Tables To Tables", "Similar Tables To 1 Table"}) {
    convertActions_ << NewAction(caption, false);
  }
  for (const char* caption : {"Table To Table Session", "Query To Table Session", "Tables To Tables Session",
                              "Similar Tables To 1 Table Session"}) {
    sessionActions_ << NewAction(caption, false);
  }
  for (const char* caption : {"Source DB Sql Query", "Target DB Sql Query", "Open Source Sql File", "Open Target Sql File"}) {
    sqlActions_ << NewAction(caption, false);
  }
  actCreateBatchFile_ = NewAction("Create Batch File", false);
  actDatabaseInfo_ = NewAction("Database Information", true);

  connect(actLogon_, &QAction::triggered, this, &TMainForm::Logon);
  connect(actLogoff_, &QAction::triggered, this, &TMainForm::Logoff);
  connect(actExit_, &QAction::triggered, this, &QWidget::close);
  connect(actDatabaseInfo_, &QAction::triggered, this, [this] {
    QString text;
    for (auto [factory, title] : {std::pair{&source_, "[Source DB]"}, std::pair{&target_, "[Target DB]"}}) {
      if (!factory->GetLogon().IsConnected()) continue;
      TUniConnection& connection = factory->GetConnection();
      text += QString(title) + "\nDB Type: " + Text(factory->GetDBType()) + "\nVersion: " +
              Text(connection.ServerVersionText()) + "\n\n";
    }
    QMessageBox::information(this, "Database Information", text.isEmpty() ? QString("Not Logged On") : text);
  });
}

void TMainForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addActions(convertActions_);
  file->addActions(sqlActions_);
  openSessionMenu_ = file->addMenu("Open Session");
  openSessionMenu_->addActions(sessionActions_);
  openSessionMenu_->addSeparator();
  openSessionMenu_->addMenu(recentSessions_);
  file->addSeparator();
  file->addAction(actExit_);

  QMenu* database = menuBar()->addMenu("&Database");
  database->addAction(actLogon_);
  database->addAction(actLogoff_);
  database->addAction(actDatabaseInfo_);

  QMenu* tools = menuBar()->addMenu("&Tools");
  tools->addAction(actCreateBatchFile_);
  actScheduledTasks_ = tools->addAction("Scheduled Tasks");
  ConnectBatchActions();

  windowMenu_ = menuBar()->addMenu("&Window");

  BuildHelpActions(menuBar()->addMenu("&Help"));
}

QToolButton* TMainForm::DropDownButton(const QString& hint, QMenu* menu, QStyle::StandardPixmap pixmap) {
  auto* button = new QToolButton(this);
  button->setToolTip(hint);
  button->setIcon(style()->standardIcon(pixmap));
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  taskButtons_ << button;
  return button;
}

void TMainForm::BuildToolBar() {
  QToolBar* bar = addToolBar("Main");
  bar->setObjectName("MainToolBar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addAction(actLogon_);
  bar->addAction(actLogoff_);
  bar->addSeparator();
  convertMenu_ = new QMenu(this);
  convertMenu_->addActions(convertActions_);
  sqlMenu_ = new QMenu(this);
  sqlMenu_->addActions(sqlActions_.mid(0, 2));
  auto* sessionMenu = new QMenu(this);
  sessionMenu->addActions(sessionActions_);
  bar->addWidget(DropDownButton("Import", convertMenu_, QStyle::SP_ArrowForward));
  bar->addWidget(DropDownButton("Sql Query", sqlMenu_, QStyle::SP_FileDialogDetailedView));
  bar->addWidget(DropDownButton("Open Session File", sessionMenu, QStyle::SP_DialogOpenButton));
  auto* selectTask = new QToolButton(this);
  selectTask->setToolTip("Select Task");
  selectTask->setIcon(style()->standardIcon(QStyle::SP_FileDialogStart));
  connect(selectTask, &QToolButton::clicked, this, &TMainForm::ShowStartDialog);
  taskButtons_ << selectTask;
  bar->addWidget(selectTask);
}

void TMainForm::SetLoggedOn(bool loggedOn) {
  // The new-conversion actions follow the wizards this window has.
  actLogon_->setEnabled(!loggedOn);
  actLogoff_->setEnabled(loggedOn);
  for (QToolButton* button : taskButtons_) button->setEnabled(loggedOn);
  openSessionMenu_->setEnabled(loggedOn);
  for (QAction* action : sqlActions_) action->setEnabled(loggedOn);
  for (QAction* action : sessionActions_) action->setEnabled(loggedOn);
  actCreateBatchFile_->setEnabled(loggedOn);
  EnableWizardActions(loggedOn);
}

TDBToDBLogonForm* TMainForm::LogonForm() {
  if (logonForm_ == nullptr) logonForm_ = new TDBToDBLogonForm(source_.GetLogon(), target_.GetLogon(), this);
  return logonForm_;
}

void TMainForm::Logon() {
  if (!LogonForm()->Execute()) return;
  ShowLoggedOn();
}

void TMainForm::ShowLoggedOn() {
  SetLoggedOn(true);
  const QString sourceProvider = Text(source_.GetConnection().ProviderName);
  const QString targetProvider = Text(target_.GetConnection().ProviderName);
  sourceView_->Bind(source_.GetConnection());
  targetView_->Bind(target_.GetConnection());
  panel_->setTabText(0, sourceProvider + " (Source)");
  panel_->setTabText(1, targetProvider + " (Target)");
  const QString sourceText = Text(source_.GetLogon().GetConnectionDescription());
  const QString targetText = Text(target_.GetLogon().GetConnectionDescription());
  setWindowTitle("Quarrow -- Source " + sourceProvider + ": " + sourceText + "  Target " + targetProvider + ": " +
                 targetText);
  statusBar()->showMessage("Source " + sourceProvider + ": " + sourceText + "    Target " + targetProvider + ": " +
                           targetText);
}

void TMainForm::Logoff() {
  // The trees read over connections of their own through the same server (and tunnel): they stop
  // before the sides log off instead of racing the closing tunnel.
  sourceView_->StopReads();
  targetView_->StopReads();
  source_.GetLogon().Logoff();
  target_.GetLogon().Logoff();
  if (source_.GetLogon().IsConnected() || target_.GetLogon().IsConnected()) return;
  SetLoggedOn(false);
  sourceView_->Clear();
  targetView_->Clear();
  documents_->closeAllSubWindows();
  setWindowTitle("Quarrow -- Not Logged On");
  statusBar()->showMessage("Not Logged On");
}

void TMainForm::ShowStartDialog() {
  TStartTaskDlg dialog(this);
  connect(&dialog, &TStartTaskDlg::SessionKindChosen, this, [this](int kind) {
    // After the start dialog has gone.
    QMetaObject::invokeMethod(this, [this, kind] { sessionActions_[kind]->trigger(); }, Qt::QueuedConnection);
  });
  connect(&dialog, &TStartTaskDlg::SessionFileChosen, this, &TMainForm::OpenSession);
  dialog.exec();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the window is on screen: the logon, then the start dialog once per run.
  QMetaObject::invokeMethod(this, [this] {
    if (!source_.GetLogon().IsConnected() || !target_.GetLogon().IsConnected()) Logon();
    if (source_.GetLogon().IsConnected() && target_.GetLogon().IsConnected() && !startShown_ &&
        TAppSettings::Instance().ShowLaunch) {
      startShown_ = true;
      ShowStartDialog();
    }
    if (!startSession_.isEmpty()) OpenSession(std::exchange(startSession_, QString()));
  }, Qt::QueuedConnection);
}

void TMainForm::ConnectSqlWindows() {
  connect(sqlActions_[0], &QAction::triggered, this, [this] {
    OpenSqlWindow(false, "Source " + Text(source_.GetConnection().ProviderName) + ": Query");
  });
  connect(sqlActions_[1], &QAction::triggered, this, [this] {
    OpenSqlWindow(true, "Target " + Text(target_.GetConnection().ProviderName) + ": Query");
  });
  connect(sqlActions_[2], &QAction::triggered, this, [this] { OpenSqlFileWindow(false); });
  connect(sqlActions_[3], &QAction::triggered, this, [this] { OpenSqlFileWindow(true); });
  connect(sourceView_, &TDBObjectView::ViewTableDataRequested, this,
          [this](const QString& schema, const QString& name) { ViewTableData(false, schema, name); });
  connect(targetView_, &TDBObjectView::ViewTableDataRequested, this,
          [this](const QString& schema, const QString& name) { ViewTableData(true, schema, name); });
}

TSqlForm* TMainForm::OpenSqlWindow(bool target, const QString& caption) {
  TDBObjectFactory& side = target ? target_ : source_;
  auto* form = new TSqlForm(side.GetConnection());
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setWindowTitle(caption);
  QMdiSubWindow* window = documents_->addSubWindow(form);
  window->setWindowTitle(caption);
  window->showMaximized();
  form->Editor()->setFocus();
  return form;
}

void TMainForm::OpenSqlFileWindow(bool target) {
  const QString path = QFileDialog::getOpenFileName(this, target ? "Open Target Sql File" : "Open Source Sql File", {},
                                                    "Sql File (*.sql)");
  if (path.isEmpty()) return;
  TDBObjectFactory& side = target ? target_ : source_;
  const QString caption = QString(target ? "Target " : "Source ") + Text(side.GetConnection().ProviderName) + ": " +
                          QFileInfo(path).fileName();
  TSqlForm* form = OpenSqlWindow(target, caption);
  try {
    form->LoadFile(path);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, "Quarrow", QString::fromStdString(e.what()));
  }
}

TSqlForm* TMainForm::ViewTableData(bool target, const QString& schema, const QString& name) {
  TDBObjectFactory& side = target ? target_ : source_;
  const QString statement =
      Text(side.GetDictionary().GetSelectAllSql(schema.toStdString(), name.toStdString()));
  TSqlForm* form = OpenSqlWindow(target, QString(target ? "Target " : "Source ") +
                                             Text(side.GetConnection().ProviderName) + ": " + statement);
  form->SetSql(statement);
  form->RunSql();
  return form;
}

}  // namespace quarrow::ui
