#pragma once
// A grid of a source's records as its options read them: the column names as headers, a first
// column numbering the records from 1, NULL as the result grids show it, no column wider than 200
// pixels.
class QTableWidget;

namespace quarrow {
class TSourceOptions;
}

namespace quarrow::ui {

void FillSampleGrid(QTableWidget& grid, const TSourceOptions& options);

}  // namespace quarrow::ui
