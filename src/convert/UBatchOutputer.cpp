#include "convert/UBatchOutputer.h"

#include "platform/TextUtil.h"

namespace quarrow {

void TProgressBatchOutputer::Clear() {
  Monitor->Reset();
  Monitor->SetUpdateInterval(1);
  Monitor->Start();
  ItemName.clear();
  DestName.clear();
  DoneCount = 0;
  Records = 0;
}

void TProgressBatchOutputer::SetItemCount(int n) {
  Monitor->SetTotal(n);
  ItemTotal = n;
}

void TProgressBatchOutputer::SetItem(const std::string& name) {
  ItemName = name;
  DestName.clear();
  Records = 0;
}

void TProgressBatchOutputer::SetResult(const std::string& text) {
  if (text != "Failed") ++DoneCount;
  Refresh();
}

void TProgressBatchOutputer::SetRecords(long long n) {
  Records = n;
  Refresh();
}

void TProgressBatchOutputer::SetDestName(const std::string& text) {
  DestName = text;
  Refresh();
}

void TProgressBatchOutputer::Refresh() {
  if (!ItemName.empty() && !DestName.empty()) Monitor->Progress(DoneCount);
}

TResultColour ResultColour(const std::string& result) {
  if (result == "Failed") return TResultColour::Red;
  if (result == "Partly") return TResultColour::Purple;
  if (result == "Success") return TResultColour::Green;
  return TResultColour::Olive;
}

void TGridBatchOutputer::SetItem(const std::string& name) {
  if (Grid == nullptr) return;
  for (int row = 0; row < Grid->RowCount(); ++row) {
    if (Grid->Cell(NameColumn, row) == name) {
      CurrentRow = row;
      return;
    }
  }
  for (int row = 0; row < Grid->RowCount(); ++row) {
    if (SameText(Grid->Cell(NameColumn, row), name)) {
      CurrentRow = row;
      return;
    }
  }
}

void TGridBatchOutputer::SetResult(const std::string& text) {
  if (HasRow()) Grid->SetCell(ResultColumn, CurrentRow, text);
}

void TGridBatchOutputer::SetRecords(long long n) {
  if (HasRow()) Grid->SetCell(RecordsColumn, CurrentRow, std::to_string(n));
}

void TGridBatchOutputer::SetDestName(const std::string& text) {
  if (DestColumn < 0 || !HasRow()) return;
  if (Grid->IsListColumn(DestColumn)) Grid->AddListItem(DestColumn, text);
  Grid->SetCell(DestColumn, CurrentRow, text);
}

void TGridBatchOutputer::Clear() {
  if (Grid == nullptr) return;
  for (int row = 0; row < Grid->RowCount(); ++row) {
    Grid->SetCell(ResultColumn, row, "");
    Grid->SetCell(RecordsColumn, row, "");
  }
}

}  // namespace quarrow
