#pragma once
#include <string>

#include "platform/UniqueFd.h"

namespace quarrow {

// Holds an exclusive advisory lock (flock) on a lock file for its lifetime, so that cooperating
// processes take turns at a read-modify-replace of the file the lock guards.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  UniqueFd fd_;
};

}  // namespace quarrow
