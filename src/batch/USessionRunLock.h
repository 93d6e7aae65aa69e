#pragma once
// One run at a time per session file: a scheduled run that starts while the last one still runs
// (a slow night, a "schedule run" by hand) would write the same tables twice at once. The lock is
// an flock on a file named after the session's real path, kept in $XDG_RUNTIME_DIR/quarrow (else
// the state folder), never beside the session file, whose folder may be read-only.
#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace quarrow {

class TSessionRunLock {
 public:
  // Takes the lock without waiting; throws std::runtime_error "session file PATH is already
  // running (process N)" when another run holds it.
  explicit TSessionRunLock(const std::string& sessionFile);
  TSessionRunLock(const TSessionRunLock&) = delete;
  TSessionRunLock& operator=(const TSessionRunLock&) = delete;
  // The lock goes with the descriptor; the file stays for the next run.
  ~TSessionRunLock() = default;

 private:
  UniqueFd fd_;
};

// The lock file of a session file (the same for every path that names the same file).
std::string SessionLockFile(const std::string& sessionFile);

// The lock of a session about to run; null when there is nothing to lock (no such file) or when
// it cannot be had, and then `refusal` says why.
std::unique_ptr<TSessionRunLock> LockSessionRun(const std::string& sessionFile, std::string& refusal);

}  // namespace quarrow
