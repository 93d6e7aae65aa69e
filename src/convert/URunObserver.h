#pragma once
// What a run tells whoever watches it (a window, a test) as it happens. Every call comes on the
// thread that converts the item (a worker thread; with items converted at once, any lane's, and
// item lines in item order from the run's own thread). Implementations must be thread-safe and
// quick: the run waits for them. Counts between these calls are in TProgressSnapshot, to poll.
#include <string>

#include "convert/UItemResult.h"

namespace quarrow {

class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  // Item `index` (from 0) starts; `name` is its source.
  virtual void ItemStarted(int index, const std::string& name) = 0;
  virtual void ItemEnded(int index, const TItemResult& result) = 0;
  // A line of the run's log, as the outputer writes it.
  virtual void LogLine(const std::string& text) = 0;
};

}  // namespace quarrow
