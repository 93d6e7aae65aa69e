#include "engine/UProgressMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/UOutputer.h"

namespace quarrow {

namespace {

std::string PercentText(long long n, long long total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f %%", static_cast<double>(n) * 100.0 / static_cast<double>(total));
  return text;
}

}  // namespace

TGUIProgressMonitor::TGUIProgressMonitor(TProgressView& view, Clock clock) : view_(view), clock_(std::move(clock)) {}

double TGUIProgressMonitor::Now() const {
  if (clock_) return clock_();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TGUIProgressMonitor::SetTotal(long long n) {
  totalUnknown_ = n == -1;
  maximum_ = totalUnknown_ ? 0 : n;
  total_ = n;
  view_.SetBar(0, maximum_);
}

void TGUIProgressMonitor::MoveBar(long long n) {
  view_.SetBar(std::clamp(n, 0LL, std::max(0LL, maximum_)), maximum_);
}

void TGUIProgressMonitor::Progress(long long n) {
  if (n % updateInterval_ != 0) return;
  if (totalUnknown_) maximum_ = n + 1;
  MoveBar(n);
  std::string totalText;
  if (total_ > 0) {
    view_.SetPercentText(PercentText(n, total_));
    totalText = std::to_string(total_);
  } else {
    totalText = "> " + std::to_string(n);
  }
  double elapsed = Now() - StartTick;
  double remaining = (n != 0 && total_ > 0) ? elapsed / (static_cast<double>(n) / static_cast<double>(total_)) - elapsed : 0;
  ShowStatus(std::to_string(n) + " " + UnitWord + " / " + totalText + " " + UnitWord + "    Elapsed: " +
             ElapsedTimeText(elapsed) + "    Remaining: " + ElapsedTimeText(remaining));
}

void TGUIProgressMonitor::Finish(long long n) {
  if (totalUnknown_) maximum_ = n;
  MoveBar(n);
  if (total_ > 0) view_.SetPercentText(PercentText(n, total_));
}

void TGUIProgressMonitor::Reset() {
  view_.SetBar(0, maximum_);
  view_.SetPercentText("");
  ShowStatus("");
  view_.SetErrorText("");
}

void TGUIProgressMonitor::ShowError(const std::string& text) { view_.SetErrorText(text); }

void TGUIProgressMonitor::ShowStatus(const std::string& text) {
  status_ = text;
  view_.SetStatusText(text);
}

void TGUIProgressMonitor::AppendStatus(const std::string& text) { ShowStatus(status_ + "    " + text); }

}  // namespace quarrow
