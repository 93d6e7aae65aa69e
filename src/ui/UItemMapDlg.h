#pragma once
// The "Map Items" page of the tables-to-tables wizard: one row per chosen source table with the
// target table it goes to (one of the schema's tables, or "To Be Created" from its source) and
// its field map, edited per row in the "Map Fields" dialog. Rows are matched to target tables by
// name on their own, and every row with an existing table gets a field map by name; both are
// read on the wizard's worker, one row after the other.
#include <memory>
#include <string>
#include <vector>

#include "ui/UWizardDlg.h"

class QComboBox;
class QTableWidget;
class QToolButton;

namespace quarrow {
class TNItemDestSetOptions;
class TNItemSourceSetOptions;
class TNToNItemMapOptions;
class TTableCreator;
struct TItemMapItem;
struct TItemResult;
}  // namespace quarrow

namespace quarrow::ui {

class TFieldsMapper;
class TViewDataForm;

class TItemMapDlg : public TWizardDlg {
  Q_OBJECT

 public:
  enum Column { kInclude = 0, kSource = 1, kDest = 2, kFields = 3, kResult = 4, kRows = 5 };

  explicit TItemMapDlg(TConvertWizard& wizard);
  ~TItemMapDlg() override;

  void LoadSessionOptions() override;
  void SaveSessionOptions() override;
  QString Problem() const override;
  void PointAtProblem() override;
  void Entered() override;

  // The source page chose other tables: a row per chosen table, rows kept as they were for
  // tables chosen before.
  void SourceChanged();
  // The destination page read the tables of another schema: every row matched again.
  void DestChanged(const std::vector<std::string>& tables);
  // After a run: rows still "To Be Created" take the table the run created for them, named as
  // `results` (the run's, item by item) name it.
  void AfterConversion(const std::vector<TItemResult>& results);

  // Opens "Map Fields" for `row` (the dialog is modal; its pair is read on the worker first).
  void ConfigFields(int row);
  // The data viewer on the source table of `row`.
  TViewDataForm* ViewSource(int row);
  // The target table of included item `index` (from 0) as the run names it.
  std::string DestTableOfItem(int index) const;

  QTableWidget* Grid() const { return grid_; }
  QComboBox* DestBox(int row) const;
  QToolButton* FieldsButton(int row) const;
  QToolButton* SourceButton(int row) const;
  std::vector<TItemMapItem> Rows() const;
  // The stored field map of source table `source` ("" when none).
  std::string FieldsMapOf(const std::string& source) const;
  TFieldsMapper& Mapper() { return *mapper_; }
  bool Listed() const { return listed_; }

 private:
  TNToNItemMapOptions& ItemMap() const;
  TNItemSourceSetOptions& SourceSet() const;
  TNItemDestSetOptions& DestSet() const;
  const TTableCreator* Creator();
  void ListTables();
  void FillRows(const std::vector<TItemMapItem>& items);
  void SetPickList(QComboBox& box, const std::string& dest) const;
  std::string Match(const std::string& source);
  void DestChosen(int row);
  // Each of `sources` whose row has an existing table gets a field map by name, one after the
  // other, after the rows still waiting for theirs.
  void MapFieldsByName(const std::vector<std::string>& sources);
  void MapNextByName();
  // Points the session's current pair at `source` and `dest` on the worker, then runs `then`
  // (`failed` when the pair could not be selected).
  void SelectPair(const std::string& source, const std::string& dest, std::function<void()> then,
                  std::function<void()> failed = {});
  int RowOf(const QWidget* cellWidget, int column) const;
  // Problem() and the row it is about (-1 for none).
  QString ProblemAt(int& row) const;

  QTableWidget* grid_ = nullptr;
  std::unique_ptr<TFieldsMapper> mapper_;
  std::unique_ptr<TTableCreator> creator_;
  bool creatorTried_ = false;
  std::vector<std::string> destTables_;  // the pick list without "To Be Created"
  std::vector<std::string> toMap_;       // rows waiting for a field map by names
  bool mapping_ = false;                 // one of them is being mapped
  bool listed_ = false;
};

}  // namespace quarrow::ui
