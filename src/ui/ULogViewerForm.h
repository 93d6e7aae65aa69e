#pragma once
// The application log ("Log"): the debug memory log as it stands, then every line the logger
// "Global" writes while the window is open, whatever thread writes it. Lines wait in a follower
// of the logger and reach the memo on a timer, so logging never waits for the window.
#include <QtWidgets/QDialog>
#include <memory>

class QPlainTextEdit;
class QTimer;

namespace quarrow::ui {

class TLogViewerForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLogViewerForm(QWidget* parent = nullptr);
  ~TLogViewerForm() override;

  QPlainTextEdit* Memo() const { return memo_; }
  // Moves the lines logged since the last refresh into the memo (the timer does it too).
  void Refresh();

 private:
  class TFollower;

  QPlainTextEdit* memo_ = nullptr;
  QTimer* timer_ = nullptr;
  std::unique_ptr<TFollower> follower_;
};

}  // namespace quarrow::ui
