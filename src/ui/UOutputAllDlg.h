#pragma once
// The conversion page of the table-set wizards: above the running table's progress, the
// progress of the set, a table at a time ("pbBatch" with its percent, count and time labels),
// and View for the destination table written last.
#include <memory>

#include "ui/UOutputDlg.h"

class QLabel;
class QProgressBar;

namespace quarrow {
class TGUIProgressMonitor;
}

namespace quarrow::ui {

class TOutputAllDlg : public TOutputDlg {
  Q_OBJECT

 public:
  explicit TOutputAllDlg(TConvertWizard& wizard);
  ~TOutputAllDlg() override;

  void BeforeConvert() override;
  void AfterConvert(bool ok) override;
  void Poll() override;

  QProgressBar* BatchBar() const { return batchBar_; }
  QLabel* BatchPercentLabel() const { return batchPercent_; }
  QLabel* BatchMessageLabel() const { return batchMessage_; }
  QLabel* BatchNotifyLabel() const { return batchNotify_; }

 private:
  class TBatchView;

  QProgressBar* batchBar_ = nullptr;
  QLabel* batchPercent_ = nullptr;
  QLabel* batchMessage_ = nullptr;
  QLabel* batchNotify_ = nullptr;
  std::unique_ptr<TBatchView> view_;
  std::unique_ptr<TGUIProgressMonitor> monitor_;
  int total_ = -1;     // the set's tables as last shown
  int finished_ = -1;  // the tables done as last shown
};

}  // namespace quarrow::ui
