#pragma once
// The source page of a table: the schema (hidden where the source has none), "Show Views", the
// table, and up to ten of its records. Table lists and records are read on the wizard's worker.
#include <QtCore/QStringList>
#include <string>

#include "ui/USourceSchemaRow.h"
#include "ui/UWizardDlg.h"

class QCheckBox;
class QComboBox;
class QTableWidget;

namespace quarrow {
class TTableSourceOptions;
}

namespace quarrow::ui {

class TOpenTableDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TOpenTableDlg(TConvertWizard& wizard);

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  QString Problem() const override;
  void Entered() override;
  bool HasBack() const override { return false; }

  QComboBox* SchemaBox() const { return schemaRow_.Schema; }
  QCheckBox* ShowViewsBox() const { return schemaRow_.ShowViews; }
  QComboBox* TableBox() const { return table_; }
  QTableWidget* DataGrid() const { return data_; }
  // The table lists have been read at least once.
  bool Listed() const { return listed_; }

 private:
  TTableSourceOptions& Options() const;
  void ListTables();
  void TableChosen();
  void FillDataGrid();

  TSourceSchemaRow schemaRow_;
  QComboBox* table_ = nullptr;
  QTableWidget* data_ = nullptr;
  bool listed_ = false;
  std::string wanted_;  // the table to select once the list is read
};

}  // namespace quarrow::ui
