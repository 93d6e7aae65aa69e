#include "batch/UTerminalProgress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "convert/UConvertSessionExecutor.h"
#include "platform/TerminalText.h"

namespace quarrow {

namespace {

// The line on the terminal is shared by the painting thread and whoever writes other output.
std::mutex& TerminalMutex() {
  static std::mutex mutex;
  return mutex;
}

bool& LineShown() {
  static bool shown = false;
  return shown;
}

void ShowLine(const std::string& line) {
  std::lock_guard lock(TerminalMutex());
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  LineShown() = true;
}

constexpr auto kPaintInterval = std::chrono::milliseconds(250);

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

namespace {
void ClearShownLine() {
  if (!LineShown()) return;
  std::fputs("\r\033[K", stderr);
  LineShown() = false;
}
}  // namespace

void TTerminalProgress::ClearLine() {
  std::lock_guard lock(TerminalMutex());
  ClearShownLine();
}

void TTerminalProgress::PrintLine(const std::string& text) {
  // In one piece: the progress line is not painted between the erasing and the text.
  std::lock_guard lock(TerminalMutex());
  ClearShownLine();
  std::fprintf(stderr, "%s\n", text.c_str());
}

TTerminalProgress::TTerminalProgress(TConvertSessionExecutor& executor) : executor_(executor) {
  if (!StandardErrorIsTerminal()) return;
  active_ = true;
  poller_ = std::thread([this] { PollLoop(); });
}

TTerminalProgress::~TTerminalProgress() {
  if (!active_) return;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  poller_.join();
  ClearLine();
}

void TTerminalProgress::PollLoop() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kPaintInterval, [this] { return ending_; })) {
    lock.unlock();
    Paint(executor_.Progress().Read());
    lock.lock();
  }
}

void TTerminalProgress::Paint(const TProgressValues& progress) {
  if (progress.State != TRunState::Running && progress.State != TRunState::Stopping) return;
  if (progress.ItemsAtOnce) {
    // Items converting at once: the run as a whole.
    TParallelProgress atOnce;
    atOnce.Items = progress.ItemsTotal;
    atOnce.Finished = progress.ItemsFinished;
    atOnce.Running = progress.ItemsRunning;
    atOnce.RunningNames = progress.RunningNames;
    atOnce.Rows = progress.RunWritten;
    atOnce.ElapsedMs = TickCount() - progress.RunStartTick;
    ShowLine(ItemsAtOnceLineText(atOnce));
    return;
  }
  // One item at a time: a line while its rows go, changed as they go.
  if (progress.ItemStartTick <= 0 || progress.ItemRead == 0) return;
  if (progress.ItemIndex == paintedItem_ && progress.ItemRead == paintedRead_) return;
  paintedItem_ = progress.ItemIndex;
  paintedRead_ = progress.ItemRead;
  ShowLine(ProgressLineText(progress.ItemName, progress.ItemWritten, progress.ItemTotalRows,
                            TickCount() - progress.ItemStartTick));
}

}  // namespace quarrow
