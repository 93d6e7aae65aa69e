#pragma once
// Edits the field map of one item of a tables-to-tables session at a time in the "Map Fields"
// dialog: the item's stored map string when it has one, else a fresh automatic mapping by name;
// afterwards the edited map as a string for the per-item store.
#include <QtWidgets/QDialog>
#include <memory>
#include <string>

#include "db/UTableInfo.h"

namespace quarrow {
class TDestOptions;
class TSourceOptions;
}  // namespace quarrow

namespace quarrow::ui {

class TFieldMapGrid;

class TMapFieldsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TMapFieldsDlg(QWidget* parent = nullptr);
  TFieldMapGrid* Grid() const { return grid_; }

 private:
  TFieldMapGrid* grid_ = nullptr;
};

class TFieldsMapper {
 public:
  explicit TFieldsMapper(QWidget* parent = nullptr);
  ~TFieldsMapper();
  TFieldsMapper(const TFieldsMapper&) = delete;
  TFieldsMapper& operator=(const TFieldsMapper&) = delete;

  TSourceOptions* SourceOptions = nullptr;  // the current item's, set by the caller
  TDestOptions* DestOptions = nullptr;      // the current item's, set by the caller
  TNameValueList* FieldsMaps = nullptr;     // source item = map string; the caller's
  std::string CurrentItem;

  // Fills the dialog for `item` without showing it.
  void Prepare(const std::string& item);
  // Prepare, then the dialog; true only for OK. The caller stores GetMapString after an OK.
  bool Execute(const std::string& item);
  // The dialog's rows as a field map string ("include;source;destination;format;flag" joined by
  // "|", flags "-1" or "0").
  std::string GetMapString() const;
  TMapFieldsDlg& Dialog() { return *dialog_; }

 private:
  std::unique_ptr<TMapFieldsDlg> dialog_;
};

}  // namespace quarrow::ui
