#pragma once
// The summary page: what the session will do, a preview of the source records under the
// destination field names, which rows to convert, the error tolerance and the log file. The
// summary of a set of destination tables (TSimpleSummaryDlg) has no preview.
#include <string>

#include "ui/UWizardDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quarrow::ui {

class TPreviewSummaryDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TPreviewSummaryDlg(TConvertWizard& wizard) : TPreviewSummaryDlg(wizard, true) {}

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  QString Problem() const override;
  void Entered() override;

  // Takes `path` as the log file when a file can be written there, else says why and empties
  // the edit.
  void SetLogFile(const std::string& path);
  // The folder "Quarrow" below the application-data folder, today's date as the name.
  static std::string DefaultLogFile();

  QPlainTextEdit* SummaryMemo() const { return summary_; }
  QTableWidget* PreviewGrid() const { return preview_; }
  QComboBox* ConvertRowsBox() const { return convertRows_; }
  QSpinBox* ConvertRowsEdit() const { return rowCount_; }
  QSpinBox* SkipRowsEdit() const { return skipRows_; }
  QSpinBox* ErrorsEdit() const { return errors_; }
  QLineEdit* LogFileEdit() const { return logFile_; }

 protected:
  TPreviewSummaryDlg(TConvertWizard& wizard, bool withPreview);

 private:
  void RowsTypeChosen();
  void FillPreview();

  QPlainTextEdit* summary_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QComboBox* convertRows_ = nullptr;
  QSpinBox* rowCount_ = nullptr;
  QLabel* skipLabel_ = nullptr;
  QSpinBox* skipRows_ = nullptr;
  QSpinBox* errors_ = nullptr;
  QLineEdit* logFile_ = nullptr;
  QPushButton* browse_ = nullptr;
};

class TSimpleSummaryDlg : public TPreviewSummaryDlg {
  Q_OBJECT

 public:
  explicit TSimpleSummaryDlg(TConvertWizard& wizard) : TPreviewSummaryDlg(wizard, false) {}
};

}  // namespace quarrow::ui
