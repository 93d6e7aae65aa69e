/*
 * Finds a command-line logon password: the key's own value, else the first line of the file named
 * by key + "_file", else an environment variable. ReadPasswordFile reads the file and refuses one
 * that group or others may read.
 */
#include "db/UCmdLinePassword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "platform/UniqueFd.h"

namespace quarrow {

std::string ReadPasswordFile(std::string_view key, const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of child processes.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) throw std::runtime_error(std::string(key) + ": " + FileErrorText("Cannot open", path, errno));
  // Checked on the open file, so the file cannot be swapped between the check and the read.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw std::runtime_error(std::string(key) + ": " + FileErrorText("Cannot read", path, errno));
  // Only group and other read bits refuse the file; write or execute bits do not.
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    throw std::runtime_error(std::string(key) + " \"" + path +
                             "\" can be read by other users; allow its owner only (chmod 600)");
  }
  std::string text;
  char buffer[4096];
  // Reads until a newline has arrived or the file ends, and a read interrupted by a signal is
  // retried.
  while (text.find('\n') == std::string::npos) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string(key) + ": " + FileErrorText("Cannot read", path, errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  // Keeps the first line without its CR: "secret\r\nold" gives "secret", and an empty file gives
  // "".
  text.erase(std::min(text.find('\n'), text.size()));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string GivenCmdLinePassword(const TCmdParams& params, std::string_view key) {
  std::string password = CmdParamValue(params, key);
  if (!password.empty()) return password;
  const std::string fileKey = std::string(key) + "_file";
  // The file is read only when the key's own value is empty, and its errors name key + "_file".
  if (std::string file = CmdParamValue(params, fileKey); !file.empty()) password = ReadPasswordFile(fileKey, file);
  return password;
}

std::string EnvironmentPassword(std::string_view key) {
  // The key "mssql_password" reads QUARROW_MSSQL_PASSWORD.
  const char* environment = std::getenv(("QUARROW_" + UpperCase(key)).c_str());
  return environment != nullptr ? environment : "";
}

std::string CmdLinePassword(const TCmdParams& params, std::string_view key) {
  std::string password = GivenCmdLinePassword(params, key);
  return password.empty() ? EnvironmentPassword(key) : password;
}

}  // namespace quarrow
