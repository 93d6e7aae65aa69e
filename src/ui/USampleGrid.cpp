#include "ui/USampleGrid.h"

#include <QtWidgets/QTableWidget>
#include <algorithm>

#include "session/USourceOptions.h"
#include "ui/UCellText.h"

namespace quarrow::ui {

void FillSampleGrid(QTableWidget& grid, const TSourceOptions& options) {
  grid.clear();
  grid.setColumnCount(static_cast<int>(options.OriginColumnNames.size()) + 1);
  grid.setRowCount(static_cast<int>(options.SampleRows.size()));
  QStringList headers{QString()};
  for (const auto& name : options.OriginColumnNames) headers << QString::fromStdString(name);
  grid.setHorizontalHeaderLabels(headers);
  for (int row = 0; row < grid.rowCount(); ++row) {
    grid.setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    const auto r = static_cast<size_t>(row);
    const auto& values = options.SampleRows[r];
    const std::vector<char>* nulls = r < options.SampleNulls.size() ? &options.SampleNulls[r] : nullptr;
    for (size_t c = 0; c < values.size() && static_cast<int>(c) + 1 < grid.columnCount(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(values[c]));
      if (nulls != nullptr && c < nulls->size() && (*nulls)[c] != 0) ShowNullItem(*item);
      grid.setItem(row, static_cast<int>(c) + 1, item);
    }
  }
  grid.resizeColumnsToContents();
  for (int c = 1; c < grid.columnCount(); ++c) grid.setColumnWidth(c, std::min(200, grid.columnWidth(c)));
}

}  // namespace quarrow::ui
