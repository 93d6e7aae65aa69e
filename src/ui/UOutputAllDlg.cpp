#include "ui/UOutputAllDlg.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "convert/UConvertStatus.h"
#include "engine/UProgressMonitor.h"
#include "ui/UConvertWizard.h"
#include "ui/UGuiConversionRun.h"

namespace quarrow::ui {

// The set's bar and labels as the progress monitor drives them.
class TOutputAllDlg::TBatchView : public TProgressView {
 public:
  explicit TBatchView(TOutputAllDlg& page) : page_(page) {}

  void SetBar(long long position, long long maximum) override {
    page_.batchBar_->setRange(0, static_cast<int>(std::max(0LL, maximum)));
    page_.batchBar_->setValue(static_cast<int>(position));
  }
  void SetPercentText(const std::string& text) override { page_.batchPercent_->setText(QString::fromStdString(text)); }
  void SetStatusText(const std::string& text) override {
    page_.batchMessage_->setText(QString::fromStdString(text));
    page_.batchMessage_->setToolTip(page_.batchMessage_->text());
  }
  void SetErrorText(const std::string& text) override {
    page_.batchNotify_->setText(QString::fromStdString(text));
    page_.batchNotify_->setToolTip(page_.batchNotify_->text());
  }

 private:
  TOutputAllDlg& page_;
};

TOutputAllDlg::TOutputAllDlg(TConvertWizard& wizard) : TOutputDlg(wizard) {
  setObjectName("TOutputAllDlg");
  batchNotify_ = new QLabel(this);
  batchNotify_->setObjectName("lblBatchNotify");
  batchNotify_->setStyleSheet("color: #0000c0");
  batchBar_ = new QProgressBar(this);
  batchBar_->setObjectName("pbBatch");
  batchBar_->setRange(0, 1);
  batchBar_->setValue(0);
  batchBar_->setTextVisible(false);
  batchPercent_ = new QLabel(this);
  batchPercent_->setObjectName("lblBatchPercent");
  batchPercent_->setMinimumWidth(48);
  batchMessage_ = new QLabel(this);
  batchMessage_->setObjectName("lblBatchMessage");

  auto* bar = new QHBoxLayout;
  bar->addWidget(batchBar_, 1);
  bar->addWidget(batchPercent_);
  auto* set = new QVBoxLayout;
  set->addWidget(new QLabel("Tables", this));
  set->addLayout(bar);
  set->addWidget(batchMessage_);
  set->addWidget(batchNotify_);
  set->addSpacing(8);
  AddAboveProgress(set);

  view_ = std::make_unique<TBatchView>(*this);
  monitor_ = std::make_unique<TGUIProgressMonitor>(*view_, [] { return TickCount(); });
  monitor_->UnitWord = "tables";
}

TOutputAllDlg::~TOutputAllDlg() = default;

void TOutputAllDlg::BeforeConvert() {
  monitor_->Reset();
  total_ = -1;
  finished_ = -1;
  TOutputDlg::BeforeConvert();
}

void TOutputAllDlg::AfterConvert(bool ok) {
  TOutputDlg::AfterConvert(ok);
  if (finished_ >= 0) monitor_->Finish(finished_);
  if (!ok) monitor_->ShowError("Error, please see log.");
}

void TOutputAllDlg::Poll() {
  TOutputDlg::Poll();
  const TProgressValues values = wizard_.ConversionRun().Progress();
  if (values.ItemsTotal <= 0) return;
  if (values.ItemsTotal != total_) {
    total_ = values.ItemsTotal;
    monitor_->StartTick = values.RunStartTick > 0 ? values.RunStartTick : TickCount();
    monitor_->SetTotal(total_);
    finished_ = -1;
  }
  if (values.ItemsFinished != finished_) {
    finished_ = values.ItemsFinished;
    monitor_->Progress(finished_);
  }
}

}  // namespace quarrow::ui
