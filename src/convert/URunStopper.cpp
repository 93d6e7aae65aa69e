#include "convert/URunStopper.h"

#include <atomic>

#include "convert/UStopGrace.h"

namespace quarrow {

namespace {

std::atomic<long long> stopGraceMs{TRunStopper::kStopGrace.count()};

}  // namespace

void SetStopGrace(std::chrono::milliseconds grace) { stopGraceMs = grace.count(); }

std::chrono::milliseconds StopGrace() { return std::chrono::milliseconds(stopGraceMs.load()); }

TRunStopper::~TRunStopper() {
  if (watcher_.joinable()) watcher_.join();
}

void TRunStopper::ShareWith(TRunStopper& lane) {
  lane.token_ = token_;
  lane.statementsCancelled_ = statementsCancelled_;
  lane.statements_ = statements_;
}

void TRunStopper::RunStarted() {
  runThread_ = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  running_ = true;
}

void TRunStopper::RunEnded() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  runEnded_.notify_all();
  // No Stop starts a watcher once running_ is false.
  if (watcher_.joinable()) watcher_.join();
  runThread_ = std::thread::id();
}

bool TRunStopper::Stop() {
  token_->RequestCancel();
  const std::thread::id runThread = runThread_.load();
  if (runThread == std::thread::id() || runThread == std::this_thread::get_id()) return true;
  stoppedLinePending_ = true;
  std::lock_guard lock(mutex_);
  if (!running_ || watcher_.joinable()) return false;
  watcher_ = std::thread([this, grace = StopGrace()] {
    std::unique_lock watch(mutex_);
    if (runEnded_.wait_for(watch, grace, [this] { return !running_; })) return;
    statementsCancelled_->RequestCancel();
    statements_->CancelAll();
  });
  return false;
}

void TRunStopper::ResetOwn() {
  ownToken_.Reset();
  ownStatementsCancelled_.Reset();
}

}  // namespace quarrow
