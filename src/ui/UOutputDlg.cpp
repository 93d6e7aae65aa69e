#include "ui/UOutputDlg.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "ui/UConvertWizard.h"
#include "ui/UGuiConversionRun.h"

namespace quarrow::ui {

namespace {

QString Duration(double seconds) {
  const long long s = static_cast<long long>(seconds + 0.5);
  return QString("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar('0'))
      .arg((s / 60) % 60, 2, 10, QChar('0'))
      .arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

TOutputDlg::TOutputDlg(TConvertWizard& wizard) : TWizardDlg(wizard) {
  setObjectName("TOutputDlg");
  notify_ = new QLabel(this);
  notify_->setObjectName("lblNotify");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("pbConvert");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  percent_ = new QLabel("0%", this);
  percent_->setObjectName("lblPercent");
  percent_->setMinimumWidth(48);
  message_ = new QLabel(this);
  message_->setObjectName("lblMessage");
  output_ = new QPlainTextEdit(this);
  output_->setObjectName("memOutput");
  output_->setReadOnly(true);
  back_ = new QPushButton("Back", this);
  back_->setObjectName("btnOutputBack");
  stop_ = new QPushButton("Stop", this);
  stop_->setObjectName("btnStop");
  stop_->setEnabled(false);
  close_ = new QPushButton("Close", this);
  close_->setObjectName("btnClose");
  close_->setToolTip("Close wizard and see import results");
  saveSession_ = new QPushButton("Save Session", this);
  saveSession_->setObjectName("btnSaveSession");
  view_ = new QPushButton("View", this);
  view_->setObjectName("btnView");
  view_->setEnabled(false);
  timer_ = new QTimer(this);
  timer_->setInterval(250);

  auto* bar = new QHBoxLayout;
  bar->addWidget(progress_, 1);
  bar->addWidget(percent_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* button : {back_, stop_, close_, saveSession_, view_}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notify_);
  layout->addLayout(bar);
  layout->addWidget(message_);
  layout->addWidget(new QLabel("Output", this));
  layout->addWidget(output_, 1);
  layout->addLayout(buttons);

  connect(timer_, &QTimer::timeout, this, &TOutputDlg::Poll);
  connect(back_, &QPushButton::clicked, this, [this] { wizard_.Back(); });
  connect(stop_, &QPushButton::clicked, this, [this] {
    stop_->setEnabled(false);
    close_->setEnabled(true);
    // Said at once, after what the run said so far; the run's own "Stopped" line, when it
    // comes, is not said twice.
    Poll();
    output_->appendPlainText("Stopped");
    stoppedSaid_ = true;
    stopped_ = true;
    emit StopWanted();
  });
  connect(close_, &QPushButton::clicked, this, &TOutputDlg::CloseWanted);
  connect(saveSession_, &QPushButton::clicked, this, &TOutputDlg::SaveSessionWanted);
  connect(view_, &QPushButton::clicked, this, &TOutputDlg::ViewWanted);
}

void TOutputDlg::AddAboveProgress(QLayout* top) { static_cast<QVBoxLayout*>(layout())->insertLayout(0, top); }

void TOutputDlg::BeforeConvert() {
  output_->clear();
  output_->appendPlainText("Converting...");
  stoppedSaid_ = false;
  stopped_ = false;
  progress_->setValue(0);
  percent_->setText("0%");
  message_->clear();
  notify_->clear();
  for (QPushButton* button : {back_, close_, saveSession_, view_}) button->setEnabled(false);
  stop_->setEnabled(true);
  timer_->start();
}

void TOutputDlg::AfterConvert(bool ok) {
  timer_->stop();
  Poll();
  for (QPushButton* button : {back_, close_, saveSession_}) button->setEnabled(true);
  view_->setEnabled(true);
  stop_->setEnabled(false);
  // A run the user stopped did not fail: it ended where it was told to.
  notify_->setText(stopped_ ? "Stopped" : ok ? "Finished" : "Finished with errors");
}

void TOutputDlg::Poll() {
  TGuiConversionRun& run = wizard_.ConversionRun();
  for (const std::string& line : run.TakeLines()) {
    if (stoppedSaid_ && line == "Stopped") {
      stoppedSaid_ = false;
      continue;
    }
    output_->appendPlainText(QString::fromStdString(line));
  }
  const TProgressValues values = run.Progress();
  if (values.ItemIndex >= 0) notify_->setText(QString::fromStdString(values.ItemName));
  const double seconds = TGuiConversionRun::ItemSeconds(values);
  const double rate = seconds > 0 ? static_cast<double>(values.ItemRead) / seconds : 0;
  QString text = QString("%1 rows").arg(values.ItemRead);
  if (values.ItemRejected > 0) text += QString(", %1 failed").arg(values.ItemRejected);
  if (rate > 0) text += QString(", %1 rows/s").arg(static_cast<long long>(rate + 0.5));
  if (values.ItemTotalRows > 0) {
    const int percent = static_cast<int>(std::min<long long>(100, values.ItemRead * 100 / values.ItemTotalRows));
    progress_->setValue(percent);
    percent_->setText(QString("%1%").arg(percent));
    // An ended run (a stopped one too) has nothing left to wait for.
    if (rate > 0 && values.ItemRead < values.ItemTotalRows && values.State != TRunState::Ended) {
      text += ", " + Duration(static_cast<double>(values.ItemTotalRows - values.ItemRead) / rate) + " left";
    }
  }
  if (values.State == TRunState::Ended && values.ItemTotalRows <= 0 && values.ItemIndex >= 0) {
    progress_->setValue(100);
    percent_->setText("100%");
  }
  message_->setText(text);
}

}  // namespace quarrow::ui
