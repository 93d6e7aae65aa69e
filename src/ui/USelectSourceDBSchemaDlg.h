#pragma once
// The source page of the table-set wizards: the schema (hidden where the source has none),
// "Show Views", and the tables to convert, each with an "Include" box. Leaving it forward writes
// the choice into the session and reads the first chosen table's columns; the pages after it
// hear of a changed choice through SourceChanged.
#include <string>
#include <vector>

#include "ui/USourceSchemaRow.h"
#include "ui/UWizardDlg.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

namespace quarrow {
class TNItemSourceSetOptions;
class TSchemaChoiceOptions;
}  // namespace quarrow

namespace quarrow::ui {

class TSelectSourceDBSchemaDlg : public TWizardDlg {
  Q_OBJECT

 public:
  explicit TSelectSourceDBSchemaDlg(TConvertWizard& wizard);

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  QString Problem() const override;
  void PointAtProblem() override;
  void Entered() override;
  bool HasBack() const override { return false; }
  void Leave(const std::function<void()>& go) override;

  QComboBox* SchemaBox() const { return schemaRow_.Schema; }
  QCheckBox* ShowViewsBox() const { return schemaRow_.ShowViews; }
  QTableWidget* TableGrid() const { return tables_; }
  QPushButton* SelectAllButton() const { return selectAll_; }
  QPushButton* SelectNoneButton() const { return selectNone_; }
  bool Listed() const { return listed_; }
  // The checked tables, in grid order.
  std::vector<std::string> CheckedItems() const;
  // Checks exactly the rows named in `items`.
  void CheckItems(const std::vector<std::string>& items);

 private:
  TNItemSourceSetOptions& SetOptions() const;
  TSchemaChoiceOptions& Choice() const;
  void ListTables();
  void FillRows(const std::vector<std::string>& names, const std::vector<std::string>& checked);
  void SetAll(bool include);

  TSourceSchemaRow schemaRow_;
  QTableWidget* tables_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  QPushButton* selectNone_ = nullptr;
  bool listed_ = false;
  // The choice the later pages were last told of (schema, then the items).
  std::vector<std::string> committed_;
};

}  // namespace quarrow::ui
