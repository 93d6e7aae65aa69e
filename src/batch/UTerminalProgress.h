#pragma once
// A live progress line on a terminal's standard error while a session runs: item, rows done of
// the total, percent, rows per second, elapsed and remaining time. Nothing when standard error
// is not a terminal (cron, pipes, log files stay clean). The line is painted by a thread of its
// own that polls the run's progress snapshot; the run itself never waits for the terminal.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace quarrow {

class TConvertSessionExecutor;
struct TParallelProgress;
struct TProgressValues;

class TTerminalProgress {
 public:
  explicit TTerminalProgress(TConvertSessionExecutor& executor);
  ~TTerminalProgress();
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;

  static bool StandardErrorIsTerminal();
  // Erases a progress line before other output goes to the terminal; any thread.
  static void ClearLine();
  // Writes `text` and a line break to standard error in place of a progress line; any thread.
  static void PrintLine(const std::string& text);

 private:
  void PollLoop();
  void Paint(const TProgressValues& progress);

  TConvertSessionExecutor& executor_;
  bool active_ = false;
  long long paintedRead_ = -1;  // the item's records when last painted: a line changes with rows
  int paintedItem_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread poller_;
};

// "item: 1,234 of 5,000 rows (24%), 812 rows/s, elapsed 00:00:01, remaining 00:00:04"
// "2 of 7 tables done, 3 running: 120,000 rows, 40,000 rows/s, elapsed 00:00:03"
std::string ItemsAtOnceLineText(const TParallelProgress& progress);
std::string ProgressLineText(const std::string& item, long long done, long long total, double elapsedMs);

}  // namespace quarrow
