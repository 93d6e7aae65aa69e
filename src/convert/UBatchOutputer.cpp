#include "convert/UBatchOutputer.h"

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

}  // namespace quarrow
