#include "batch/USessionRunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// FNV-1a: the same name from every build of the program, so any two runs agree on the file.
std::uint64_t StableHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && DirectoryExists(runtime)) {
    const std::string folder = std::string(runtime) + "/quarrow";
    try {
      if (!DirectoryExists(folder)) CreateFolder(folder, 0700);
      return folder + "/";
    } catch (const std::exception&) {
      // A runtime folder we may not write to: the state folder serves as well, only slower.
    }
  }
  return StateFolder("Quarrow/locks");
}

// The process id the holder wrote into the lock file; empty when there is none.
std::string Holder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  return Trim(std::string_view(text, static_cast<size_t>(n)));
}

}  // namespace

std::string SessionLockFile(const std::string& sessionFile) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(sessionFile, error);
  if (error) real = std::filesystem::absolute(sessionFile).lexically_normal();
  char hash[20];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(StableHash(real.string())));
  std::string stem = real.filename().string();
  // The name tells a person which session it guards; the hash keeps equal names apart.
  for (char& c : stem) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return LockFolder() + stem + "." + hash + ".lock";
}

TSessionRunLock::TSessionRunLock(const std::string& sessionFile) {
  const std::string path = SessionLockFile(sessionFile);
  fd_ = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd_) ThrowFileError("Cannot open", path, errno);
  while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowFileError("Cannot lock", path, errno);
    const std::string holder = Holder(fd_.get());
    throw std::runtime_error("session file " + sessionFile + " is already running" +
                             (holder.empty() ? std::string() : " (process " + holder + ")"));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Only the holder's process id tells the next run who holds it; a lock without it still locks.
  if (::ftruncate(fd_.get(), 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_.get(), pid.data(), pid.size(), 0);
  }
}

std::unique_ptr<TSessionRunLock> LockSessionRun(const std::string& sessionFile, std::string& refusal) {
  refusal.clear();
  if (sessionFile.empty() || !FileExists(sessionFile)) return nullptr;
  try {
    return std::make_unique<TSessionRunLock>(sessionFile);
  } catch (const std::exception& error) {
    refusal = error.what();
    return nullptr;
  }
}

}  // namespace quarrow
