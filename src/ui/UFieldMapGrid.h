#pragma once
// The field map grid: one row per source column with "Include", the source column, the
// destination field (chosen from the destination table's fields), the date/number format and
// NULLIF. It maps automatically by name, checks the map and moves it into and out of the
// options of one source and one destination item.
#include <QtWidgets/QTableWidget>
#include <string>
#include <vector>

#include "session/UDateFormatMatcher.h"

namespace quarrow {
class TDestOptions;
class TSourceOptions;
}  // namespace quarrow

namespace quarrow::ui {

struct TFieldMapRow {
  bool Include = true;
  std::string Source;
  std::string Dest;
  std::string Format;
  std::string NullIf;
  bool Flag = false;
};

class TFieldMapGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TFieldMapGrid(QWidget* parent = nullptr);

  // One included row per source column, nothing mapped.
  void FillSourceRows(const std::vector<std::string>& columns);
  // The destination fields to choose from, and what the destination's date format matcher offers
  // for them: the format column lists its formats, and is hidden when it offers none.
  void FillDestFields(const std::vector<std::string>& fields, const TDateFormatChoices& formats);
  // Each row to the field of its name, else of its name with ".", ":", "\" and "/" as "_", else,
  // when both sides have as many columns, to the field at its position. Does nothing while the
  // destination has no fields or the grid has more rows than `sourceColumns`.
  void AutoMap(size_t sourceColumns);
  // The first fault of the map in the user's words; empty when it may be used.
  std::string Problem(const std::string& updateKey) const;
  void SelectAll(bool include);

  // The included rows into the options (the source selection and the destination fields).
  void Save(TSourceOptions& source, TDestOptions& dest) const;
  // Rows from the source's columns, fields from `destFields`, the map from the options.
  void Load(const TSourceOptions& source, const TDestOptions& dest, const std::vector<std::string>& destFields,
            const TDateFormatChoices& formats);

  std::vector<TFieldMapRow> Rows() const;
  void SetRow(int row, const TFieldMapRow& value);
  // The destination field of `row` as if chosen by hand: its format becomes the matcher's guess.
  void ChooseDest(int row, const std::string& field);
  const std::vector<std::string>& DestFields() const { return destFields_; }
  // The formats of a row's pick list (the same for every row).
  QStringList FormatList(int row) const;
  const TDateFormatChoices& Formats() const { return formats_; }
  void ShowNullIf(bool show) { setColumnHidden(4, !show); }

 signals:
  void MapChanged();

 private:
  void FillFormatList(int row);
  bool filling_ = false;
  std::vector<std::string> destFields_;
  TDateFormatChoices formats_;
};

}  // namespace quarrow::ui
