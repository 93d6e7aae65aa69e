#pragma once
// The conversion page: progress of the running item (rows, rate, time left) polled from the run
// four times a second, the run's log lines as they come, and Stop, Close, Save Session, View (the
// target's rows) and Back. TOutputAllDlg (the set wizards) adds the progress of the set.
#include "ui/UWizardDlg.h"

class QLabel;
class QLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quarrow::ui {

class TOutputDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TOutputDlg(TConvertWizard& wizard);

  // Only Stop works while the run goes.
  virtual void BeforeConvert();
  virtual void AfterConvert(bool ok);
  // Takes what the run has done since the last look.
  virtual void Poll();

  QProgressBar* ProgressBar() const { return progress_; }
  QLabel* NotifyLabel() const { return notify_; }
  QLabel* PercentLabel() const { return percent_; }
  QLabel* MessageLabel() const { return message_; }
  QPlainTextEdit* OutputMemo() const { return output_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* CloseButton() const { return close_; }
  QPushButton* SaveSessionButton() const { return saveSession_; }
  QPushButton* PageBackButton() const { return back_; }
  QPushButton* ViewButton() const { return view_; }

 signals:
  void StopWanted();
  void CloseWanted();
  void SaveSessionWanted();
  void ViewWanted();

 protected:
  // Places `top` above the running item's progress.
  void AddAboveProgress(QLayout* top);

 private:
  QLabel* notify_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* percent_ = nullptr;
  QLabel* message_ = nullptr;
  QPlainTextEdit* output_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* saveSession_ = nullptr;
  QPushButton* view_ = nullptr;
  QTimer* timer_ = nullptr;
  bool stoppedSaid_ = false;  // the page said "Stopped" before the run did
  bool stopped_ = false;      // the user stopped this run
};

}  // namespace quarrow::ui
