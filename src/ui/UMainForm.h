#pragma once
// The main window: menus, tool bar and status bar, the source and target object trees in the left
// panel, and the document area. Logs both sides on through "Quarrow Logon".
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStyle>
#include <memory>
#include <string>

namespace quarrow {
class TDBObjectFactory;
}

class QAction;
class QMdiArea;
class QMenu;
class QTabWidget;
class QToolButton;

namespace quarrow::ui {

class TDBObjectView;
class TDBToDBLogonForm;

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
  QAction* LogonAction() const { return actLogon_; }
  QAction* LogoffAction() const { return actLogoff_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QAction* NewAction(const QString& caption, bool enabled);
  QToolButton* DropDownButton(const QString& hint, QMenu* menu, QStyle::StandardPixmap pixmap);
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void SetLoggedOn(bool loggedOn);
  void ConnectWizardActions();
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
  QMenu* convertMenu_ = nullptr;
  QMenu* sqlMenu_ = nullptr;
  QMenu* openSessionMenu_ = nullptr;
  QList<QToolButton*> taskButtons_;  // the three drop-downs and "Select Task"
  QTabWidget* panel_ = nullptr;
  TDBObjectView* sourceView_ = nullptr;
  TDBObjectView* targetView_ = nullptr;
  QMdiArea* documents_ = nullptr;
  TDBToDBLogonForm* logonForm_ = nullptr;
};

}  // namespace quarrow::ui
