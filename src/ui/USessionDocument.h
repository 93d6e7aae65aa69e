#pragma once
// A saved session opened in the window's document area: its kind, source, destination, load
// type and items as the file says them. It is read without touching either database, so a
// session can be looked at before logging on or when a table it names is gone. Once the window
// lets it (EnableRun), "Run" converts the session as saved on the window's connections, on a worker
// thread, with its progress and log lines shown in the tab.
#include <QtWidgets/QWidget>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace quarrow {
class TConvertSession;
class TConvertSessionObjectFactory;
class TDBObjectFactory;
}  // namespace quarrow

namespace quarrow::ui {

class TGuiConversionRun;
class TSerialWorker;

class TSessionDocument : public QWidget {
  Q_OBJECT

 public:
  // Loads the session file at `path`; raises the load's message when the file is no session.
  TSessionDocument(const TConvertSessionObjectFactory& factory, const QString& path, QWidget* parent = nullptr);
  ~TSessionDocument() override;

  const QString& Path() const { return path_; }
  // The menu caption of the session's convert type ("Table To Table", ...).
  QString KindText() const;
  QString SourceText() const;
  QString DestinationText() const;
  QString LoadTypeText() const;
  QTableWidget* ItemGrid() const { return items_; }
  TConvertSession& Session() const { return *session_; }

  // Shows "Run" and "Stop"; a run goes over these sides' connections (the window's).
  void EnableRun(TDBObjectFactory& source, TDBObjectFactory& target);
  // Starts the run; false (with the reason in RunStatus) when it cannot start now.
  bool Run();
  void Stop();
  bool Running() const;
  QPushButton* RunButton() const { return run_; }
  QPushButton* StopButton() const { return stop_; }
  QLabel* RunStatus() const { return status_; }
  QPlainTextEdit* RunLog() const { return log_; }
  QProgressBar* RunProgress() const { return progress_; }

 signals:
  void RunEnded(bool ok);

 private:
  void FillItems();
  void Poll();
  void RunFinished(bool ok);

  const TConvertSessionObjectFactory& factory_;
  TDBObjectFactory* source_ = nullptr;
  TDBObjectFactory* target_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QTimer* timer_ = nullptr;

  QString path_;
  std::unique_ptr<TConvertSession> session_;
  QTableWidget* items_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  // The run stops and ends before its worker goes.
  std::unique_ptr<TSerialWorker> worker_;
  std::unique_ptr<TGuiConversionRun> conversion_;
};

// The menu caption of a convert type ("TableToTable" -> "Table To Table"); the type itself when
// unknown.
QString ConvertTypeCaption(const std::string& convertType);

}  // namespace quarrow::ui
