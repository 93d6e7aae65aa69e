#pragma once
// The wizard of one conversion: a side bar of steps, the pages of the convert type on a stack,
// and Back/Next/Cancel. It owns the session the pages edit, bound to a run context of its own
// over the window's connections, and one worker thread on which everything that reads the
// databases runs (table lists, columns, samples, the conversion itself), so the window never
// waits for a database.
#include <QtWidgets/QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/UConvertSessionFormMapper.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace quarrow {
class TConvertSession;
class TDBConvertObjectFactory;
class TDBObjectFactory;
class TDBToDBSessionObjectFactory;
class TRunContext;
}  // namespace quarrow

namespace quarrow::ui {

class TGuiConversionRun;
class TItemMapDlg;
class TOutputDlg;
class TViewDataForm;
class TSerialWorker;
class TWizardDlg;

class TConvertWizard : public QDialog {
  Q_OBJECT

 public:
  // `convertType`: "TableToTable", "QueryToTable", "TableSetToTable" or "TableSetToTableSet".
  TConvertWizard(const std::string& convertType, TDBObjectFactory& source, TDBObjectFactory& target,
                 QWidget* parent = nullptr);
  ~TConvertWizard() override;

  // The convert type of a session file: its keys', else its extension's (empty when neither says).
  static std::string ConvertTypeOfSessionFile(const std::string& path);
  // Whether this window has the wizard of `convertType` yet.
  static bool Supports(const std::string& convertType);
  // The page of a wizard step: `itemType` a source or destination type, `dlgType` the step's
  // role ("Source", "SourceSet", "Dest", "DestSet", "Summary", "Convert").
  static std::unique_ptr<TWizardDlg> NewWizardDialog(TConvertWizard& wizard, const std::string& itemType,
                                                     const std::string& dlgType);

  // Starts on the first page.
  void RunNew();
  // Loads a session file on the worker, fills every page from it and opens on the summary page;
  // a file that cannot be loaded is reported and the wizard closes.
  void RunSessionFile(const std::string& path);

  TConvertSession& Session() { return *session_; }
  TDBObjectFactory& SourceFactory() { return source_; }
  TDBObjectFactory& TargetFactory() { return target_; }
  TGuiConversionRun& ConversionRun() { return *run_; }
  const std::vector<std::pair<std::string, std::string>>& Steps() const { return steps_; }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TWizardDlg* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
  int CurrentIndex() const;
  TWizardDlg* CurrentPage() const { return Page(CurrentIndex()); }
  QPushButton* BackButton() const { return back_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* ProblemLabel() const { return problem_; }
  // True while a job of the wizard waits or runs on its worker.
  bool Busy() const { return busy_ > 0; }

  // Runs `job` on the worker, then `done` on the window's thread (dropped when the wizard is
  // gone). Next and Back wait while a job is pending; an exception of `job` is shown.
  void Post(std::function<void()> job, std::function<void()> done = {});
  // Shows a message to the user; a test may take them instead.
  void ShowMessage(const QString& text);
  std::function<void(const QString&)> OnMessage;
  // Asks a Yes/No question; a test may answer instead.
  std::function<bool(const QString&)> OnQuestion;
  // Asks for the session file to save to ("" cancels); a test may answer instead of the dialog.
  std::function<std::string(TConvertWizard&)> OnChooseSessionFile;

  void Back();
  void Next();
  // Buttons and the problem line as the current page and the worker say.
  void UpdateButtons();
  // The question of a changed session, then the save dialog; false keeps the wizard open.
  bool CloseQuery();
  // Every page into the options, then the session file written. False and a message on failure.
  bool SaveSessionAs(const std::string& path);
  // The save dialog (or OnChooseSessionFile) and the save; false when nothing was saved.
  bool SaveSessionInteractive();
  // Every page into the options (false and the message when a page fails).
  bool SaveAll();
  // The data viewer on the destination table (of a set: the table of the item converted last).
  TViewDataForm* ViewLastDestination();

 signals:
  // A conversion started from the convert page ended (also after a failure).
  void ConversionEnded(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void CreatePages();
  void NameDatabases();
  void MarkPartOfSet();
  bool IsSetKind() const;
  void FillSteps();
  void ShowPage(int index);
  void StartConversion();

  TDBObjectFactory& source_;
  TDBObjectFactory& target_;
  std::string convertType_;
  std::unique_ptr<TDBToDBSessionObjectFactory> factory_;
  std::unique_ptr<TDBConvertObjectFactory> sourceConvert_;
  std::unique_ptr<TDBConvertObjectFactory> targetConvert_;
  std::unique_ptr<TRunContext> context_;
  std::unique_ptr<TConvertSession> session_;
  std::vector<std::pair<std::string, std::string>> steps_;  // name, description
  std::vector<TWizardDlg*> pages_;                          // owned by the stack
  TOutputDlg* convertPage_ = nullptr;
  TItemMapDlg* itemMap_ = nullptr;  // tables to tables only
  TConvertSessionFormMapper mapper_;
  QListWidget* stepBar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* problem_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int busy_ = 0;
  bool closeAllowed_ = false;
  std::unique_ptr<TGuiConversionRun> run_;
  std::unique_ptr<TSerialWorker> worker_;  // last: its jobs use everything above
};

}  // namespace quarrow::ui
