// The result grid of multi-item runs: which row an item's result goes to, and its colour.
#include <gtest/gtest.h>

#include "convert/UBatchOutputer.h"

namespace quarrow {
namespace {

class MemoryGrid : public TResultGrid {
 public:
  std::vector<std::vector<std::string>> cells;  // [row][column]
  int RowCount() const override { return static_cast<int>(cells.size()); }
  std::string Cell(int column, int row) const override { return cells.at(static_cast<size_t>(row)).at(static_cast<size_t>(column)); }
  void SetCell(int column, int row, const std::string& text) override {
    cells.at(static_cast<size_t>(row)).at(static_cast<size_t>(column)) = text;
  }
};

TEST(BatchOutputerTest, ResultsGoToTheExactlyMatchingRow) {
  MemoryGrid grid;
  grid.cells = {{"Orders", "", ""}, {"ORDERS", "", ""}, {"lines", "", ""}};
  TGridBatchOutputer outputer;
  outputer.AttachGrid(&grid);
  outputer.SetItem("ORDERS");
  outputer.SetResult("Partly");
  outputer.SetRecords(12);
  outputer.SetItem("LINES");  // no exact match: letter case ignored
  outputer.SetResult("Success");
  outputer.SetItem("missing");  // the row stays
  outputer.SetRecords(3);
  EXPECT_EQ(grid.cells, (std::vector<std::vector<std::string>>{
                            {"Orders", "", ""}, {"ORDERS", "Partly", "12"}, {"lines", "Success", "3"}}));
  EXPECT_EQ(ResultColour("Partly"), TResultColour::Purple);
  EXPECT_EQ(ResultColour("Stopped"), TResultColour::Olive);
  outputer.Clear();
  EXPECT_EQ(grid.cells[1], (std::vector<std::string>{"ORDERS", "", ""}));
}

}  // namespace
}  // namespace quarrow
