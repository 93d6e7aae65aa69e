/*
 * Takes an exclusive flock on a lock file for the object's lifetime. The constructor opens the
 * file, creating it with mode 0600 and refusing a symbolic link, and blocks until the lock is
 * granted, retrying after interruptions. The destructor unlocks it.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quarrow {

FileLock::FileLock(const std::string& lockPath)
    : fd_(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
  if (!fd_) ThrowFileError("Cannot open", lockPath, errno);
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) ThrowFileError("Cannot lock", lockPath, errno);
  }
}

FileLock::~FileLock() {
  if (fd_) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace quarrow
