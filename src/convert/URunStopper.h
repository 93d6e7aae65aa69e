#pragma once
// How a run is stopped: the request the run checks between records and items, and for a stop
// from another thread the statements it ends if the run does not stop soon (a long apply, a
// count, a query being prepared), so that rows in flight still land when they can.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/UCancelToken.h"
#include "db/URunningStatements.h"

namespace quarrow {

class TRunStopper {
 public:
  static constexpr std::chrono::milliseconds kStopGrace{1000};

  TRunStopper() = default;
  ~TRunStopper();
  TRunStopper(const TRunStopper&) = delete;
  TRunStopper& operator=(const TRunStopper&) = delete;

  // The request (not owned): this stopper's own unless a run context shares one.
  void SetCancelToken(TCancelToken* token) { token_ = token != nullptr ? token : &ownToken_; }
  TCancelToken& Token() const { return *token_; }
  // Set once the run's statements were cancelled: a failure after it is the stop's.
  const TCancelToken& StatementsCancelled() const { return *statementsCancelled_; }
  // The connections whose statements a stop from another thread ends.
  TRunningStatements& Statements() { return *statements_; }
  // A lane converting items of this run at once with others stops with it.
  void ShareWith(TRunStopper& lane);

  // The run's own thread, as the run starts and ends.
  void RunStarted();
  void RunEnded();
  // Any thread. Answers whether the caller is the run's thread or no run is under way: nothing
  // of the run goes on meanwhile, so the caller says "Stopped" itself; otherwise the run's
  // thread says it (TakeStoppedLine).
  bool Stop();
  bool TakeStoppedLine() { return stoppedLinePending_.exchange(false); }
  // After a run: this stopper's own requests are for that run only (a shared token is its
  // owner's to reset).
  void ResetOwn();

 private:
  TCancelToken ownToken_;
  TCancelToken* token_ = &ownToken_;
  TCancelToken ownStatementsCancelled_;
  TCancelToken* statementsCancelled_ = &ownStatementsCancelled_;
  TRunningStatements ownStatements_;
  TRunningStatements* statements_ = &ownStatements_;
  std::atomic<std::thread::id> runThread_{};
  std::atomic<bool> stoppedLinePending_{false};

  std::mutex mutex_;  // guards running_ and watcher_
  std::condition_variable runEnded_;
  bool running_ = false;
  std::thread watcher_;  // a stop from another thread waits here for the run to end
};

}  // namespace quarrow
