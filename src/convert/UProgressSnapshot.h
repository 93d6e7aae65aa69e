#pragma once
// How far a run has come, written by the run as it goes and read by any thread (a terminal
// progress line, a window's timer) as a plain copy. Counters are relaxed atomics, so writing
// them costs the run next to nothing per row; names change only when an item starts or ends and
// sit under a small lock. A copy is consistent field by field, not as a whole: good for a display.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quarrow {

enum class TRunState : int { Idle, Running, Stopping, Ended };

struct TProgressValues {
  TRunState State = TRunState::Idle;
  bool ItemsAtOnce = false;  // several items convert at the same time (the item fields are unused)
  int ItemIndex = -1;   // the item converting now, from 0 (one item at a time); -1 before the first
  std::string ItemName;  // its source
  std::vector<std::string> RunningNames;  // the sources converting now (items at once)
  int ItemsTotal = 0;
  int ItemsFinished = 0;
  int ItemsRunning = 0;
  // The current item's records (one item at a time): read, stored, rejected; its total when known
  // (-1 unknown), and when its rows began (0 before they did).
  long long ItemRead = 0;
  long long ItemWritten = 0;
  long long ItemRejected = 0;
  long long ItemTotalRows = -1;
  double ItemStartTick = 0;
  // The whole run's: finished items and the rows of those still running.
  long long RunRead = 0;
  long long RunWritten = 0;
  long long RunRejected = 0;
  double RunStartTick = 0;  // TickCount() milliseconds
};

// The rows of one item as last told to a snapshot, kept by whoever tells them: the snapshot adds
// what changed to the run's totals, so that items converted at once add up.
struct TPublishedRows {
  long long Read = 0;
  long long Written = 0;
  long long Rejected = 0;
};

class TProgressSnapshot {
 public:
  TProgressValues Read() const;

  // Written by the run.
  void StartRun(int items, double startTick);
  void RestartClock(double startTick) { runStart_.store(startTick, kRelaxed); }
  void SetState(TRunState state) { state_.store(static_cast<int>(state), kRelaxed); }
  // Running becomes Stopping; a run that has ended (or not begun) stays as it is. Any thread.
  void StopAsked() {
    int running = static_cast<int>(TRunState::Running);
    state_.compare_exchange_strong(running, static_cast<int>(TRunState::Stopping), kRelaxed);
  }
  void SetItemsAtOnce(bool atOnce) { itemsAtOnce_.store(atOnce, kRelaxed); }
  void ItemStarted(int index, const std::string& name);
  void ItemRowsStarted(long long totalRows, double startTick);
  // The item's counts now; `published` is what was told before and is brought up to date.
  // `asCurrent`: the item is the run's only one converting (its counts are shown as the item's).
  void ItemRows(long long read, long long written, long long rejected, TPublishedRows& published, bool asCurrent);
  void ItemEnded(int index);

 private:
  // The current item's counts as before its first row.
  void ResetItemCounts();
  static constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
  std::atomic<int> state_{static_cast<int>(TRunState::Idle)};
  std::atomic<bool> itemsAtOnce_{false};
  std::atomic<int> itemIndex_{-1};
  std::atomic<int> itemsTotal_{0};
  std::atomic<int> itemsFinished_{0};
  std::atomic<int> itemsRunning_{0};
  std::atomic<long long> itemRead_{0};
  std::atomic<long long> itemWritten_{0};
  std::atomic<long long> itemRejected_{0};
  std::atomic<long long> itemTotalRows_{-1};
  std::atomic<double> itemStart_{0};
  std::atomic<long long> runRead_{0};
  std::atomic<long long> runWritten_{0};
  std::atomic<long long> runRejected_{0};
  std::atomic<double> runStart_{0};

  mutable std::mutex namesMutex_;  // guards what follows
  std::string itemName_;
  std::vector<std::pair<int, std::string>> running_;  // item index and source, in start order
};

}  // namespace quarrow
