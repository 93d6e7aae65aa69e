#pragma once
// The source page of a query: the SQL editor, "Word Wrap", and "Show Data", which reads the
// query's columns and up to ten of its records on the wizard's worker.
#include <string>

#include "ui/UWizardDlg.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace quarrow {
class TQuerySourceOptions;
}

namespace quarrow::ui {

class TOpenQueryDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TOpenQueryDlg(TConvertWizard& wizard);

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  QString Problem() const override;
  bool HasBack() const override { return false; }
  // A query changed since its columns were read is read again first.
  void Leave(const std::function<void()>& go) override;

  QPlainTextEdit* SqlEdit() const { return sql_; }
  QPushButton* ShowDataButton() const { return showData_; }
  QCheckBox* WordWrapBox() const { return wordWrap_; }
  QTableWidget* DataGrid() const { return data_; }

 private:
  TQuerySourceOptions& Options() const;
  // Reads the editor's query; `then` runs when its columns are known.
  void ShowData(const std::function<void()>& then);
  void FillDataGrid();

  QPlainTextEdit* sql_ = nullptr;
  QCheckBox* wordWrap_ = nullptr;
  QPushButton* showData_ = nullptr;
  QTableWidget* data_ = nullptr;
  std::string shownSql_;  // the query whose columns the options hold
};

}  // namespace quarrow::ui
