#include "convert/UProgressSnapshot.h"

#include <algorithm>

namespace quarrow {

TProgressValues TProgressSnapshot::Read() const {
  TProgressValues v;
  v.State = static_cast<TRunState>(state_.load(kRelaxed));
  v.ItemsAtOnce = itemsAtOnce_.load(kRelaxed);
  v.ItemIndex = itemIndex_.load(kRelaxed);
  v.ItemsTotal = itemsTotal_.load(kRelaxed);
  v.ItemsFinished = itemsFinished_.load(kRelaxed);
  v.ItemsRunning = itemsRunning_.load(kRelaxed);
  v.ItemRead = itemRead_.load(kRelaxed);
  v.ItemWritten = itemWritten_.load(kRelaxed);
  v.ItemRejected = itemRejected_.load(kRelaxed);
  v.ItemTotalRows = itemTotalRows_.load(kRelaxed);
  v.ItemStartTick = itemStart_.load(kRelaxed);
  v.RunRead = runRead_.load(kRelaxed);
  v.RunWritten = runWritten_.load(kRelaxed);
  v.RunRejected = runRejected_.load(kRelaxed);
  v.RunStartTick = runStart_.load(kRelaxed);
  std::lock_guard lock(namesMutex_);
  v.ItemName = itemName_;
  v.RunningNames.reserve(running_.size());
  for (const auto& [index, name] : running_) v.RunningNames.push_back(name);
  return v;
}

void TProgressSnapshot::ResetItemCounts() {
  itemRead_.store(0, kRelaxed);
  itemWritten_.store(0, kRelaxed);
  itemRejected_.store(0, kRelaxed);
  itemTotalRows_.store(-1, kRelaxed);
  itemStart_.store(0, kRelaxed);
}

void TProgressSnapshot::StartRun(int items, double startTick) {
  itemsAtOnce_.store(false, kRelaxed);
  itemIndex_.store(-1, kRelaxed);
  itemsTotal_.store(items, kRelaxed);
  itemsFinished_.store(0, kRelaxed);
  itemsRunning_.store(0, kRelaxed);
  ResetItemCounts();
  runRead_.store(0, kRelaxed);
  runWritten_.store(0, kRelaxed);
  runRejected_.store(0, kRelaxed);
  runStart_.store(startTick, kRelaxed);
  {
    std::lock_guard lock(namesMutex_);
    itemName_.clear();
    running_.clear();
  }
  state_.store(static_cast<int>(TRunState::Running), kRelaxed);
}

void TProgressSnapshot::ItemStarted(int index, const std::string& name) {
  {
    std::lock_guard lock(namesMutex_);
    itemName_ = name;
    if (!name.empty()) running_.emplace_back(index, name);
  }
  itemIndex_.store(index, kRelaxed);
  ResetItemCounts();
  itemsRunning_.fetch_add(1, kRelaxed);
}

void TProgressSnapshot::ItemRowsStarted(long long totalRows, double startTick) {
  itemTotalRows_.store(totalRows, kRelaxed);
  itemStart_.store(startTick, kRelaxed);
}

void TProgressSnapshot::ItemRows(long long read, long long written, long long rejected, TPublishedRows& published,
                                 bool asCurrent) {
  if (asCurrent) {
    itemRead_.store(read, kRelaxed);
    itemWritten_.store(written, kRelaxed);
    itemRejected_.store(rejected, kRelaxed);
  }
  if (read != published.Read) runRead_.fetch_add(read - published.Read, kRelaxed);
  if (written != published.Written) runWritten_.fetch_add(written - published.Written, kRelaxed);
  if (rejected != published.Rejected) runRejected_.fetch_add(rejected - published.Rejected, kRelaxed);
  published = {read, written, rejected};
}

void TProgressSnapshot::ItemEnded(int index) {
  {
    std::lock_guard lock(namesMutex_);
    auto found = std::find_if(running_.begin(), running_.end(), [index](const auto& item) { return item.first == index; });
    if (found != running_.end()) running_.erase(found);
  }
  itemsRunning_.fetch_sub(1, kRelaxed);
  itemsFinished_.fetch_add(1, kRelaxed);
}

}  // namespace quarrow
