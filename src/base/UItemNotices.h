#pragma once
// What happens to an item away from its record loop (creating its table, adding the table's
// indexes after the rows) and its log must show: whoever runs the item on a thread receives
// these notices for that time, and the global logger gets them as well.
#include <functional>
#include <string>

namespace quarrow {

using TItemNoticeSink = std::function<void(const std::string& text)>;

// While it lives, notices on this thread go to `sink` (items converting at once each have theirs).
class TItemNoticeScope {
 public:
  explicit TItemNoticeScope(TItemNoticeSink sink);
  ~TItemNoticeScope();
  TItemNoticeScope(const TItemNoticeScope&) = delete;
  TItemNoticeScope& operator=(const TItemNoticeScope&) = delete;

 private:
  TItemNoticeSink sink_;
  TItemNoticeSink* previous_;
};

// To the current item's sink, if any, and to the global logger at `level` (a TLogLevel); at the
// error level the command line shows it on standard error.
void ReportItemNotice(int level, const std::string& text);
// To the current item's sink only: for what a run's own logger has already (runs at once must not
// meet in the global logger).
void ShowItemNotice(const std::string& text);

}  // namespace quarrow
