#pragma once
// A request to stop, set from any thread (a Stop button, a signal handler's watcher, a second
// run's owner) and read by the run between rows, batches and statements.
#include <atomic>

namespace quarrow {

class TCancelToken {
 public:
  void RequestCancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }
  // For a context that runs again after a stop.
  void Reset() noexcept { cancelled_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

}  // namespace quarrow
