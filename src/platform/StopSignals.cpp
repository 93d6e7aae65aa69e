#include "platform/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace quarrow {

namespace {

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (!gStopSignal.compare_exchange_strong(none, signal)) {
    // The operator insists: end now, without unwinding anything.
    _exit(ExitStatusForSignal(signal));
  }
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes resume: the run notices the request at its next record.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int StopSignal() { return gStopSignal.load(std::memory_order_relaxed); }

int ExitStatusForSignal(int signal) { return 128 + signal; }

void ResetStopSignal() { gStopSignal.store(0); }

}  // namespace quarrow
