#pragma once
// The destination page of the tables-to-tables wizard: the target schema (hidden where the
// target has none) with the tables it already has, and how every table is loaded ("Import
// Type"). The item map hears of another schema through DestChanged.
#include <optional>
#include <string>
#include <vector>

#include "ui/UWizardDlg.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QTableWidget;

namespace quarrow {
class TSchemaContainOptions;
}

namespace quarrow::ui {

class TSelectDestDBSchemaDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TSelectDestDBSchemaDlg(TConvertWizard& wizard);

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  void Entered() override;

  QComboBox* SchemaBox() const { return schema_; }
  QTableWidget* TableGrid() const { return tables_; }
  // The checked "Import Type".
  QString LoadType() const;
  void SetLoadType(const QString& loadType);
  bool Listed() const { return listed_; }
  // The schema's tables as last read.
  const std::vector<std::string>& Tables() const { return tableNames_; }

 signals:
  // The tables were read for another schema than the one before.
  void DestChanged();

 private:
  TSchemaContainOptions& Contain() const;
  void ListTables();

  QLabel* schemaLabel_ = nullptr;
  QComboBox* schema_ = nullptr;
  QTableWidget* tables_ = nullptr;
  QGroupBox* importType_ = nullptr;
  QHBoxLayout* importLayout_ = nullptr;
  QButtonGroup* loadTypes_ = nullptr;
  bool listed_ = false;
  std::optional<std::string> announced_;  // the schema the item map was last told of
  std::vector<std::string> tableNames_;
};

}  // namespace quarrow::ui
