#include "ui/ULogViewerForm.h"

#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QClipboard>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/ULog.h"

namespace quarrow::ui {

namespace {
constexpr int kRefreshMilliseconds = 250;
// Lines kept in the memo; older ones go as new ones come.
constexpr int kMaxLines = 20000;
}  // namespace

// Keeps the lines as the debug memory log writes them, until the window takes them.
class TLogViewerForm::TFollower : public TLogAppender {
 public:
  void Append(const std::string& text) override {
    std::string line = LogTimeStamp() + "\t" + text;
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent), follower_(std::make_unique<TFollower>()) {
  setWindowTitle("Log");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("LogMemo");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setMaximumBlockCount(kMaxLines);
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo_->setPlainText(QString::fromStdString(TDebugHelper::GetDebugLog()).trimmed());
  memo_->moveCursor(QTextCursor::End);
  memo_->horizontalScrollBar()->setValue(0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* copy = buttons->addButton("Copy", QDialogButtonBox::ActionRole);
  connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(memo_->toPlainText()); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addWidget(buttons);
  resize(760, 460);

  TLog::Global().AddAppender(follower_.get());
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &TLogViewerForm::Refresh);
  timer_->start(kRefreshMilliseconds);
}

TLogViewerForm::~TLogViewerForm() { TLog::Global().RemoveAppender(follower_.get()); }

void TLogViewerForm::Refresh() {
  const std::vector<std::string> lines = follower_->Take();
  if (lines.empty()) return;
  // Follows the end only when the reader is at the end.
  QScrollBar* bar = memo_->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  for (const std::string& line : lines) memo_->appendPlainText(QString::fromStdString(line).trimmed());
  if (atEnd) bar->setValue(bar->maximum());
  // Appending moves the view to the end of the last line; the time stamps stay in sight.
  memo_->horizontalScrollBar()->setValue(0);
}

}  // namespace quarrow::ui
