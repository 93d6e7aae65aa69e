#include "ui/UFieldMapGrid.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <algorithm>

#include "session/UDestOptions.h"
#include "session/USourceOptions.h"
#include "ui/UQtText.h"

namespace quarrow::ui {

namespace {

enum Column { kInclude = 0, kSource = 1, kDest = 2, kFormat = 3, kNullIf = 4 };

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

TFieldMapGrid::TFieldMapGrid(QWidget* parent) : QTableWidget(0, 5, parent) {
  setObjectName("grdFields");
  setHorizontalHeaderLabels({"Include", "File Column", "Table Field", "Date/Number Format", "NULLIF"});
  setColumnHidden(kNullIf, true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionResizeMode(kInclude, QHeaderView::ResizeToContents);
  horizontalHeader()->setSectionResizeMode(kSource, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(kDest, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(kFormat, QHeaderView::Stretch);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_ && item->column() == kInclude) emit MapChanged();
  });
}

void TFieldMapGrid::FillSourceRows(const std::vector<std::string>& columns) {
  filling_ = true;
  setRowCount(0);
  setRowCount(static_cast<int>(columns.size()));
  for (int row = 0; row < rowCount(); ++row) {
    auto* include = new QTableWidgetItem;
    include->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    include->setCheckState(Qt::Checked);
    setItem(row, kInclude, include);
    auto* source = new QTableWidgetItem(Text(columns[static_cast<size_t>(row)]));
    source->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, kSource, source);
    auto* dest = new QComboBox;
    dest->setObjectName("cbbDestField");
    connect(dest, &QComboBox::textActivated, this, [this, dest](const QString& text) {
      for (int r = 0; r < rowCount(); ++r) {
        if (cellWidget(r, kDest) == dest) ChooseDest(r, text.toStdString());
      }
    });
    setCellWidget(row, kDest, dest);
    auto* format = new QComboBox;
    format->setObjectName("cbbFormat");
    format->setEditable(true);
    connect(format, &QComboBox::editTextChanged, this, [this] {
      if (!filling_) emit MapChanged();
    });
    setCellWidget(row, kFormat, format);
    setItem(row, kNullIf, new QTableWidgetItem);
  }
  FillDestFields(destFields_, formats_);
  filling_ = false;
}

void TFieldMapGrid::FillDestFields(const std::vector<std::string>& fields, const TDateFormatChoices& formats) {
  const bool was = filling_;
  filling_ = true;
  destFields_ = fields;
  const bool formatsChanged = formats.Formats != formats_.Formats;
  formats_ = formats;
  setColumnHidden(kFormat, formats_.Formats.empty());
  for (int row = 0; row < rowCount(); ++row) {
    auto* dest = static_cast<QComboBox*>(cellWidget(row, kDest));
    const QString current = dest->currentText();
    dest->clear();
    dest->addItem(QString());
    for (const auto& field : fields) dest->addItem(Text(field));
    dest->setCurrentIndex(std::max(0, dest->findText(current)));
    if (formatsChanged || static_cast<QComboBox*>(cellWidget(row, kFormat))->count() == 0) FillFormatList(row);
  }
  filling_ = was;
}

void TFieldMapGrid::FillFormatList(int row) {
  auto* format = static_cast<QComboBox*>(cellWidget(row, kFormat));
  const QString current = format->currentText();
  format->clear();
  format->addItem(QString());
  for (const auto& text : formats_.Formats) format->addItem(Text(text));
  format->setEditText(current);
}

QStringList TFieldMapGrid::FormatList(int row) const {
  QStringList list;
  const auto* format = static_cast<QComboBox*>(cellWidget(row, kFormat));
  for (int i = 0; i < format->count(); ++i) {
    if (!format->itemText(i).isEmpty()) list << format->itemText(i);
  }
  return list;
}

void TFieldMapGrid::AutoMap(size_t sourceColumns) {
  if (destFields_.empty() || rowCount() == 0 || sourceColumns < static_cast<size_t>(rowCount())) return;
  const bool was = filling_;
  filling_ = true;
  std::vector<TFieldMapRow> rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    TFieldMapRow& row = rows[i];
    row.Dest.clear();
    row.Format.clear();
    row.NullIf.clear();
    std::string name = Trimmed(row.Source);
    if (Contains(destFields_, name)) {
      row.Dest = name;
    } else {
      std::replace_if(name.begin(), name.end(), [](char c) { return c == '.' || c == ':' || c == '\\' || c == '/'; },
                      '_');
      if (Contains(destFields_, name)) {
        row.Dest = name;
      } else if (destFields_.size() == rows.size()) {
        row.Dest = destFields_[i];
      }
    }
    if (!row.Dest.empty()) row.Format = formats_.Guess(row.Dest, i);
    SetRow(static_cast<int>(i), row);
  }
  filling_ = was;
  if (!filling_) emit MapChanged();
}

std::string TFieldMapGrid::Problem(const std::string& updateKey) const {
  const std::vector<TFieldMapRow> rows = Rows();
  if (std::none_of(rows.begin(), rows.end(), [](const TFieldMapRow& r) { return r.Include; })) {
    return "please select table fields.";
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Include && rows[i].Dest.empty()) return "please config field #" + std::to_string(i + 1);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Include) continue;
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[j].Include && rows[j].Dest == rows[i].Dest) {
        return "field #" + std::to_string(j + 1) + " should not same as field #" + std::to_string(i + 1) +
               " please change it.";
      }
    }
  }
  if (!updateKey.empty() &&
      std::none_of(rows.begin(), rows.end(), [&](const TFieldMapRow& r) { return r.Include && r.Dest == updateKey; })) {
    return "Please check Update Key: " + updateKey;
  }
  return {};
}

void TFieldMapGrid::SelectAll(bool include) {
  filling_ = true;
  for (int row = 0; row < rowCount(); ++row) item(row, kInclude)->setCheckState(include ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  emit MapChanged();
}

std::vector<TFieldMapRow> TFieldMapGrid::Rows() const {
  std::vector<TFieldMapRow> rows;
  for (int row = 0; row < rowCount(); ++row) {
    TFieldMapRow value;
    value.Include = item(row, kInclude)->checkState() == Qt::Checked;
    value.Source = item(row, kSource)->text().toStdString();
    value.Dest = static_cast<QComboBox*>(cellWidget(row, kDest))->currentText().toStdString();
    value.Format = static_cast<QComboBox*>(cellWidget(row, kFormat))->currentText().toStdString();
    value.NullIf = item(row, kNullIf)->text().toStdString();
    value.Flag = item(row, kNullIf)->data(Qt::UserRole).toBool();
    rows.push_back(std::move(value));
  }
  return rows;
}

void TFieldMapGrid::SetRow(int row, const TFieldMapRow& value) {
  const bool was = filling_;
  filling_ = true;
  item(row, kInclude)->setCheckState(value.Include ? Qt::Checked : Qt::Unchecked);
  auto* dest = static_cast<QComboBox*>(cellWidget(row, kDest));
  int index = dest->findText(Text(value.Dest));
  if (index < 0 && !value.Dest.empty()) {
    // A field the table no longer has stays visible, so the check names it.
    dest->addItem(Text(value.Dest));
    index = dest->count() - 1;
  }
  dest->setCurrentIndex(std::max(0, index));
  static_cast<QComboBox*>(cellWidget(row, kFormat))->setEditText(Text(value.Format));
  item(row, kNullIf)->setText(Text(value.NullIf));
  item(row, kNullIf)->setData(Qt::UserRole, value.Flag);
  filling_ = was;
}

void TFieldMapGrid::ChooseDest(int row, const std::string& field) {
  TFieldMapRow value = Rows()[static_cast<size_t>(row)];
  value.Dest = field;
  value.Format = formats_.Guess(field, static_cast<size_t>(row));
  SetRow(row, value);
  emit MapChanged();
}

void TFieldMapGrid::Save(TSourceOptions& source, TDestOptions& dest) const {
  source.MapColumns = true;
  source.ClearSelection();
  dest.ClearFields();
  const std::vector<TFieldMapRow> rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].Include) continue;
    source.AddSelectedColumn(static_cast<int>(i), rows[i].Source);
    dest.AddFieldChecked({rows[i].Dest, rows[i].Format, rows[i].NullIf, rows[i].Flag});
  }
}

void TFieldMapGrid::Load(const TSourceOptions& source, const TDestOptions& dest,
                         const std::vector<std::string>& destFields, const TDateFormatChoices& formats) {
  filling_ = true;
  destFields_ = destFields;
  formats_ = formats;
  FillSourceRows(source.OriginColumnNames);
  filling_ = true;
  const bool chosen = !source.SelectedColumns.empty();
  int included = 0;
  for (int j = 0; j < rowCount(); ++j) {
    TFieldMapRow row = Rows()[static_cast<size_t>(j)];
    row.Dest.clear();
    row.Format.clear();
    row.NullIf.clear();
    row.Include = !chosen || source.IsColumnSelected(j);
    if (row.Include) {
      // The fields were saved in the order of the included rows.
      const int k = chosen ? source.SelectionPosition(j) : included;
      if (k >= 0 && static_cast<size_t>(k) < dest.FieldCount()) {
        row.Dest = dest.FieldName(static_cast<size_t>(k));
        row.Format = dest.FieldDateFormat(static_cast<size_t>(k));
        row.NullIf = dest.FieldNullIf(static_cast<size_t>(k));
      }
      ++included;
    }
    SetRow(j, row);
  }
  filling_ = false;
}

}  // namespace quarrow::ui
