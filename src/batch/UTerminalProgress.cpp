#include "batch/UTerminalProgress.h"

#include <unistd.h>

#include <cstdio>

#include "convert/UConvertSessionExecutor.h"
#include "platform/TerminalText.h"
#include "session/UConvertSession.h"

namespace quarrow {

namespace {

bool& LineShown() {
  static bool shown = false;
  return shown;
}

std::string Grouped(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace

std::string ProgressLineText(const std::string& item, long long done, long long total, double elapsedMs) {
  std::string line = TerminalLineText(item) + ": " + Grouped(done);
  if (total > 0) {
    line += " of " + Grouped(total) + " rows (" + std::to_string(done * 100 / total) + "%)";
  } else {
    line += " rows";
  }
  double seconds = elapsedMs / 1000.0;
  if (seconds > 0) line += ", " + Grouped(static_cast<long long>(static_cast<double>(done) / seconds)) + " rows/s";
  line += ", elapsed " + ElapsedTimeText(elapsedMs);
  if (total > 0 && done > 0 && done <= total) {
    double remaining = elapsedMs * static_cast<double>(total - done) / static_cast<double>(done);
    line += ", remaining " + ElapsedTimeText(remaining);
  }
  return line;
}

std::string ItemsAtOnceLineText(const TParallelProgress& progress) {
  std::string line = Grouped(progress.Finished) + " of " + Grouped(progress.Items) + " tables done, " +
                     Grouped(progress.Running) + " running";
  if (!progress.RunningNames.empty()) {
    std::string names;
    for (const std::string& name : progress.RunningNames) names += (names.empty() ? "" : ", ") + name;
    line += " (" + TerminalLineText(names) + ")";
  }
  line += ": " + Grouped(progress.Rows) + " rows";
  double seconds = progress.ElapsedMs / 1000.0;
  if (seconds > 0) line += ", " + Grouped(static_cast<long long>(static_cast<double>(progress.Rows) / seconds)) + " rows/s";
  return line + ", elapsed " + ElapsedTimeText(progress.ElapsedMs);
}

bool TTerminalProgress::StandardErrorIsTerminal() { return IsTerminal(STDERR_FILENO); }

void TTerminalProgress::ClearLine() {
  if (!LineShown()) return;
  std::fputs("\r\033[K", stderr);
  LineShown() = false;
}

TTerminalProgress::TTerminalProgress(TConvertSessionExecutor& executor) : executor_(executor) {
  if (!StandardErrorIsTerminal()) return;
  active_ = true;
  executor_.Converter().ProcessMessages = [this] { Tick(); };
  executor_.WhileWaiting = [this] { PaintItemsAtOnce(); };
}

TTerminalProgress::~TTerminalProgress() {
  if (!active_) return;
  executor_.Converter().ProcessMessages = nullptr;
  executor_.WhileWaiting = nullptr;
  ClearLine();
}

void TTerminalProgress::Tick() {
  // Reading the clock for every row would cost more than the row itself on fast paths.
  if (++records_ % 64 != 0) return;
  double now = TickCount();
  if (now - lastPaint_ < 250) return;
  lastPaint_ = now;
  Paint();
}

void TTerminalProgress::PaintItemsAtOnce() {
  const TParallelProgress progress = executor_.ParallelProgress();
  std::fprintf(stderr, "\r\033[K%s", ItemsAtOnceLineText(progress).c_str());
  std::fflush(stderr);
  LineShown() = true;
}

void TTerminalProgress::Paint() {
  const TConvertStatus& status = executor_.Converter().Status();
  std::string item = executor_.ConvertSession != nullptr ? executor_.ConvertSession->CurrentSourceName() : "";
  std::string line = ProgressLineText(item, status.Succeeded, status.TotalRows, status.Elapsed());
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  LineShown() = true;
}

}  // namespace quarrow
