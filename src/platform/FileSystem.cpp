/*
 * Wraps POSIX file calls so that each failure becomes a std::runtime_error whose text comes from
 * FileErrorText. Reads loop until end of file, and every write goes through WriteAll, which
 * retries short and interrupted writes. WriteFileAtomically writes a private temporary file beside
 * the target, syncs it and renames it over the target, while ReplaceFileContent and AppendToFile
 * write into the file in place.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/UniqueFd.h"

namespace quarrow {

std::string FileErrorText(std::string_view what, std::string_view path, int errorNumber) {
  return std::string(what) + " \"" + std::string(path) + "\": " + std::strerror(errorNumber);
}

void ThrowFileError(std::string_view what, std::string_view path, int errorNumber) {
  throw std::runtime_error(FileErrorText(what, path, errorNumber));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts; a missing path or any stat
  // failure gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    // write may take fewer bytes than asked; the view moves past what was written and the loop
    // goes on until it is empty.
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("Cannot write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

std::optional<std::string> TryReadFileBytes(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // Only a missing file gives nullopt; any other failure, such as EACCES, throws.
    if (errno == ENOENT) return std::nullopt;
    ThrowFileError("Cannot open", path, errno);
  }
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("Cannot read", path, errno);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

std::string ReadFileBytes(const std::string& path) {
  auto bytes = TryReadFileBytes(path);
  if (!bytes) ThrowFileError("Cannot open", path, ENOENT);
  return *bytes;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
  mode_t mode = static_cast<mode_t>(newFileMode);
  struct stat st {};
  // The old file's full permission bits are carried over, so a 0600 file stays 0600 even when
  // `newFileMode` is 0644.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  // Created exclusively under a name no one can know ahead: a link another user planted in the
  // folder is never followed, and no existing file is opened in place of ours.
  std::string temp = path + ".tmpXXXXXX";
  {
    // mkostemp fills the six X characters in place, so `temp` then holds the real name.
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    // The message names path + ".tmp" because no temporary name exists when creation fails.
    if (!fd) ThrowFileError("Cannot create", path + ".tmp", errno);
    try {
      ::fchmod(fd.get(), mode);  // the umask must not widen or narrow what the old file had
      WriteAll(fd.get(), bytes, temp);
      // Synced before the rename so the data is on disk before the name points at it; the
      // temporary file sits in the same folder, so rename replaces the target in one step.
      if (::fsync(fd.get()) != 0) ThrowFileError("Cannot write", temp, errno);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // errno is saved first, because unlink may overwrite it.
    int err = errno;
    ::unlink(temp.c_str());
    ThrowFileError("Cannot write", path, err);
  }
}

void ReplaceFileContent(const std::string& path, std::string_view bytes) {
  // Truncates and rewrites the same file in place; mode 0644, less the umask, applies only when
  // the file is created.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) ThrowFileError("Cannot open", path, errno);
  WriteAll(fd.get(), bytes, path);
}

UniqueFd OpenForAppend(const std::string& path) {
  // O_APPEND puts each write at the current end even with other writers; O_NOCTTY keeps a terminal
  // device from becoming the controlling terminal.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) ThrowFileError("Cannot open", path, errno);
  return fd;
}

// The returned descriptor lives until the end of the full expression, so it stays open for the
// whole WriteAll.
void AppendToFile(const std::string& path, std::string_view bytes) { WriteAll(OpenForAppend(path).get(), bytes, path); }

void CreateFolder(const std::string& path, unsigned mode) {
  // An existing entry is accepted only when it is a directory; a plain file of that name throws,
  // and the message carries no errno text.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && !(errno == EEXIST && DirectoryExists(path))) {
    throw std::runtime_error("Cannot create \"" + path + "\"");
  }
}

// "a/b/c" gives "a/b", "/x" gives "/", "x" gives "." and "a/b/" gives "a/b".
std::string ExtractFileDir(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string ExtractFileName(std::string_view path) {
  size_t slash = path.find_last_of('/');
  // "a/b/c" gives "c"; a path ending in "/" gives "".
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace quarrow
