#include "engine/UOutputer.h"

#include <cmath>
#include <cstdio>

#include "base/ULog.h"

namespace quarrow {

std::string ElapsedTimeText(double milliseconds) {
  long long ms = static_cast<long long>(milliseconds);
  long long hours = ms / 3600000;
  ms -= hours * 3600000;
  long long minutes = ms / 60000;
  ms -= minutes * 60000;
  // nearbyint rounds in the current mode, which is to nearest with halves to even.
  long long seconds = static_cast<long long>(std::nearbyint(static_cast<double>(ms) / 1000.0));
  char text[64];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", hours, minutes, seconds);
  return text;
}

int ProgressUpdateInterval(long long totalRows) {
  if (totalRows < 100) return 1;
  if (totalRows <= 10000) return static_cast<int>((totalRows + 99) / 100);
  return 100;
}

void TOutputer::Output(const std::string& text) {
  AppendLine(LogFileName, text);
  Heard(text);
}

void TOutputer::OutputKept(const std::vector<TKeptLine>& lines) {
  Heard(lines);
  if (LogFileName.empty()) return;
  std::string block;
  for (const TKeptLine& line : lines) block += StampedLine(line.Stamp, line.Text);
  AppendLines(LogFileName, block);
}

}  // namespace quarrow
