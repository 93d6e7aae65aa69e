#pragma once
// A live progress line on a terminal's standard error while a session runs: item, rows done of
// the total, percent, rows per second, elapsed and remaining time. Nothing when standard error
// is not a terminal (cron, pipes, log files stay clean).
#include <string>

namespace quarrow {

class TConvertSessionExecutor;
struct TParallelProgress;

class TTerminalProgress {
 public:
  explicit TTerminalProgress(TConvertSessionExecutor& executor);
  ~TTerminalProgress();
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;

  static bool StandardErrorIsTerminal();
  // Erases a progress line before other output goes to the terminal.
  static void ClearLine();

 private:
  void Tick();
  void Paint();
  void PaintItemsAtOnce();

  TConvertSessionExecutor& executor_;
  bool active_ = false;
  unsigned records_ = 0;
  double lastPaint_ = 0;
};

// "item: 1,234 of 5,000 rows (24%), 812 rows/s, elapsed 00:00:01, remaining 00:00:04"
// "2 of 7 tables done, 3 running: 120,000 rows, 40,000 rows/s, elapsed 00:00:03"
std::string ItemsAtOnceLineText(const TParallelProgress& progress);
std::string ProgressLineText(const std::string& item, long long done, long long total, double elapsedMs);

}  // namespace quarrow
