#pragma once
// The main window: menus, tool bar and status bar, the source and target object trees in the left
// panel, and the document area. Logs both sides on through "Quarrow Logon".
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStyle>
#include <memory>
#include <string>

namespace quarrow {
class TConvertSessionObjectFactory;
class TDBObjectFactory;
}  // namespace quarrow

class QAction;
class QMdiArea;
class QMenu;
class QTabWidget;
class QToolButton;

namespace quarrow::ui {

class TDBObjectView;
class TDBToDBLogonForm;
class TLogViewerForm;
class TSqlForm;
class TSessionDocument;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  TMainForm(TDBObjectFactory& source, TDBObjectFactory& target, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The logon dialog, then the logged-on state when both sides are connected.
  void Logon();
  void Logoff();
  // Puts the window into the logged-on state for connections opened elsewhere.
  void ShowLoggedOn();
  void ShowStartDialog();
  // A new conversion of `convertType` in its wizard, or the session file `sessionFile` opened in
  // it; the wizard is modal to the application and frees itself when closed.
  class TConvertWizard* OpenWizard(const std::string& convertType, const std::string& sessionFile = {});
  QList<QAction*> ConvertActions() const { return convertActions_; }
  QList<QAction*> SessionActions() const { return sessionActions_; }

  TDBObjectView* SourceView() const { return sourceView_; }
  TDBObjectView* TargetView() const { return targetView_; }
  TDBToDBLogonForm* LogonForm();
  QMdiArea* Documents() const { return documents_; }
  QList<QAction*> SqlActions() const { return sqlActions_; }

  // A new SQL window of one side as a document with the given caption.
  TSqlForm* OpenSqlWindow(bool target, const QString& caption);
  // "View Table Data": an SQL window running "select * from" the table or view.
  TSqlForm* ViewTableData(bool target, const QString& schema, const QString& name);
  // "Show Log": the log window, made on first use and kept (UMainFormWindows.cpp).
  TLogViewerForm* ShowLog();
  TLogViewerForm* LogViewer() const { return logViewer_; }
  // The "Window" menu: next, previous, close and close all for the document tabs, then one entry
  // per open document (the active one checked).
  QMenu* WindowMenu() const { return windowMenu_; }
  void FillWindowMenu();
  QAction* LogonAction() const { return actLogon_; }
  QAction* LogoffAction() const { return actLogoff_; }
  QAction* CreateBatchFileAction() const { return actCreateBatchFile_; }
  QAction* ScheduledTasksAction() const { return actScheduledTasks_; }

  // Saved sessions (UMainFormSessions.cpp). The factory that reads them is the application's; the
  // window makes one of its own when none is given.
  void SetSessionFactory(const TConvertSessionObjectFactory* factory) { sessionFactory_ = factory; }
  // Opens the session file as a document; a file that is no session shows why in a message box
  // and answers nullptr.
  TSessionDocument* OpenSessionFile(const QString& path);
  // Opens a saved session where it can be worked on: its wizard when logged on and its kind has
  // one, a document otherwise (UMainFormWizards.cpp).
  void OpenSession(const QString& path);
  // A session file to open once the window is up (quarrow --gui FILE).
  void SetStartSessionFile(const QString& path) { startSession_ = path; }
  QMenu* RecentSessionsMenu() const { return recentSessions_; }
  // "Software\Norvale\Quarrow\<subkey>" lists of the four session kinds, newest first, as the
  // "Recent Sessions" menu shows them.
  void FillRecentSessions();

 signals:
  // A session file could not be opened; the text its message box shows.
  void SessionOpenFailed(const QString& message);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QAction* NewAction(const QString& caption, bool enabled);
  QToolButton* DropDownButton(const QString& hint, QMenu* menu, QStyle::StandardPixmap pixmap);
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void SetLoggedOn(bool loggedOn);
  void ConnectSqlWindows();
  void OpenSqlFileWindow(bool target);
  void BuildSessionActions();
  void ChooseSessionFile(int kind);
  const TConvertSessionObjectFactory& SessionFactory();
  // Help menu entries that work on this platform (UMainFormHelp.cpp).
  void BuildHelpActions(QMenu* help);
  void ConnectWizardActions();
  // "Create Batch File" and "Scheduled Tasks" of the Tools menu (UMainFormBatch.cpp).
  void ConnectBatchActions();
  void BuildWindowMenu();
  void EnableWizardActions(bool loggedOn);

  TDBObjectFactory& source_;
  TDBObjectFactory& target_;
  bool shownOnce_ = false;
  bool startShown_ = false;

  QAction* actLogon_ = nullptr;
  QAction* actLogoff_ = nullptr;
  QAction* actExit_ = nullptr;
  QAction* actDatabaseInfo_ = nullptr;
  QList<QAction*> convertActions_;
  QList<QAction*> sessionActions_;
  QList<QAction*> sqlActions_;       // the two query and the two SQL file actions
  QAction* actCreateBatchFile_ = nullptr;
  QAction* actScheduledTasks_ = nullptr;
  QMenu* convertMenu_ = nullptr;
  QMenu* sqlMenu_ = nullptr;
  QMenu* openSessionMenu_ = nullptr;
  QList<QToolButton*> taskButtons_;  // the three drop-downs and "Select Task"
  QTabWidget* panel_ = nullptr;
  TDBObjectView* sourceView_ = nullptr;
  TDBObjectView* targetView_ = nullptr;
  QMdiArea* documents_ = nullptr;
  TDBToDBLogonForm* logonForm_ = nullptr;
  const TConvertSessionObjectFactory* sessionFactory_ = nullptr;
  std::unique_ptr<TConvertSessionObjectFactory> ownSessionFactory_;
  QMenu* recentSessions_ = nullptr;
  QString startSession_;
  QMenu* windowMenu_ = nullptr;
  QList<QAction*> windowActions_;  // next, previous, close, close all
  TLogViewerForm* logViewer_ = nullptr;
};

}  // namespace quarrow::ui
