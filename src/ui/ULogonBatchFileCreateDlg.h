#pragma once
// "Create Batch File": the shell script that runs a saved session unattended. Both sides' current
// logons go into the session file (the script carries no password); the script can be handed to
// the task scheduler at once.
#include <QtWidgets/QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarrow {
class TDBLogonOption;
}

namespace quarrow::ui {

class TLogonBatchFileCreateDlg : public QDialog {
  Q_OBJECT

 public:
  // Either option may be absent (nullptr); neither is owned.
  TLogonBatchFileCreateDlg(TDBLogonOption* source, TDBLogonOption* target, QWidget* parent = nullptr);

  // "session" (the default) or "task": the key the script names the file with, and the label.
  void SetMode(const std::string& mode);
  // The session file, with the log file and the script beside it under its name.
  void SetSessionFile(const std::string& sessionFile);

  QLineEdit* SessionEdit() const { return session_; }
  QLineEdit* LogEdit() const { return log_; }
  QLineEdit* BatchEdit() const { return batch_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* ScheduleButton() const { return schedule_; }
  QLabel* SourceText() const { return sourceText_; }
  QLabel* TargetText() const { return targetText_; }
  // The script written by the last successful OK or "Create && Schedule Task".
  const std::string& CreatedFile() const { return created_; }

  // The program the script runs; the running program unless set.
  std::string ProgramPath;

  // Shows a message to the user; a test may take them instead.
  std::function<void(const QString&)> OnMessage;
  // Schedules the new script; by default the task list with its new-task wizard, modal.
  std::function<void(const std::string& script)> OnSchedule;
  // Opens the new script for reading; by default with the desktop, where there is one.
  std::function<void(const std::string& script)> OnOpenFile;

 private:
  // Validates the names and writes the session's logons and the script; false (and the message
  // shown) when it could not.
  bool Create();
  void Message(const QString& text);

  TDBLogonOption* source_;
  TDBLogonOption* target_;
  std::string key_ = "session";
  QLabel* sessionLabel_ = nullptr;
  QLabel* sourceText_ = nullptr;
  QLabel* targetText_ = nullptr;
  QLineEdit* session_ = nullptr;
  QLineEdit* log_ = nullptr;
  QLineEdit* batch_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* schedule_ = nullptr;
  std::string created_;
};

// Shows the dialog for the application's two logons: with empty names (CreateBatch), or for a
// saved session (CreateBatchForSession). Each answers whether a script was written.
class TLogonBatchFileCreator {
 public:
  TLogonBatchFileCreator(TDBLogonOption* source, TDBLogonOption* target) : source_(source), target_(target) {}

  bool CreateBatch(QWidget* parent) const;
  bool CreateBatchForSession(QWidget* parent, const std::string& sessionFile) const;

 private:
  TDBLogonOption* source_;
  TDBLogonOption* target_;
};

}  // namespace quarrow::ui
