#pragma once
// The destination page of one table: the schema, the table of the target, the load type with
// its update key, and the columns map. Lists and table structures are read on the wizard's
// worker; choosing another source table preselects the target table of the same name.
#include <string>
#include <vector>

#include "ui/UWizardDlg.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quarrow {
class TTableDestOptions;
}

namespace quarrow::ui {

class TCreateTableDlg;
class TFieldMapGrid;

class TSetTableDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TSetTableDlg(TConvertWizard& wizard);

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  QString Problem() const override;
  void Entered() override;
  // The source page chose another table.
  void SourceChanged();
  // "Create New Table": the create-table dialog filled from the source; the table created is
  // listed, chosen and mapped.
  void CreateNewTable();

  QComboBox* SchemaBox() const { return schema_; }
  QComboBox* TableBox() const { return table_; }
  QComboBox* LoadTypeBox() const { return loadType_; }
  QComboBox* UpdateKeyBox() const { return updateKey_; }
  QLabel* UpdateKeyLabel() const { return updateKeyLabel_; }
  TFieldMapGrid* FieldGrid() const { return fields_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* NewTableButton() const { return newTable_; }
  bool Listed() const { return listed_; }

 signals:
  // The create-table dialog of "Create New Table" opened (window-modal, deleted when closed).
  void CreateTableShown(TCreateTableDlg* dialog);

 private:
  TTableDestOptions& Options() const;
  void ListTables();
  void TableChosen(bool mapAgain);
  void LoadTypeChosen();
  void FillUpdateKeys(const std::vector<std::string>& unique, const std::vector<std::string>& fields);

  QLabel* schemaLabel_ = nullptr;
  QComboBox* schema_ = nullptr;
  QComboBox* table_ = nullptr;
  QPushButton* newTable_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QComboBox* loadType_ = nullptr;
  QLabel* updateKeyLabel_ = nullptr;
  QComboBox* updateKey_ = nullptr;
  TFieldMapGrid* fields_ = nullptr;
  bool listed_ = false;
  bool sourcePending_ = false;  // the source changed before the list was read
  std::string wanted_;          // the table to select once the list is read
  bool mapWanted_ = false;      // and to map (a table just created)
};

}  // namespace quarrow::ui
