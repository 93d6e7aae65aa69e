#include "base/UItemNotices.h"

#include "base/ULog.h"

namespace quarrow {

namespace {
thread_local TItemNoticeSink* currentSink = nullptr;
}  // namespace

TItemNoticeScope::TItemNoticeScope(TItemNoticeSink sink) : sink_(std::move(sink)), previous_(currentSink) {
  currentSink = &sink_;
}

TItemNoticeScope::~TItemNoticeScope() { currentSink = previous_; }

void ReportItemNotice(int level, const std::string& text) {
  ShowItemNotice(text);
  TLog::Global().Log(level, text);
}

void ShowItemNotice(const std::string& text) {
  if (currentSink != nullptr && *currentSink) (*currentSink)(text);
}

}  // namespace quarrow
