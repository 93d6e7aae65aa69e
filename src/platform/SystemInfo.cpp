/*
 * Describes the host and the running executable from uname, /etc/os-release and /proc/self/exe,
 * each falling back to a fixed or empty text when unavailable.
 */
#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

std::string PrettyOsName() {
  try {
    auto bytes = TryReadFileBytes("/etc/os-release");
    if (!bytes) return {};
    for (const auto& line : SplitLines(*bytes)) {
      constexpr std::string_view kKey = "PRETTY_NAME=";
      // rfind at position 0 is a prefix test; the first PRETTY_NAME line wins, and only double
      // quotes around it are removed.
      if (line.rfind(kKey, 0) != 0) continue;
      std::string value = line.substr(kKey.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return value;
    }
  } catch (const std::exception&) {
    // Without os-release the kernel line alone has to do.
  }
  return {};
}

}  // namespace

std::string OperatingSystemDescription() {
  std::string kernel;
  utsname names{};
  if (::uname(&names) == 0) {
    kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
  }
  std::string pretty = PrettyOsName();
  // Both parts give "pretty, kernel"; either alone stands by itself.
  if (pretty.empty()) return kernel.empty() ? "Unknown operating system" : kernel;
  return kernel.empty() ? pretty : pretty + ", " + kernel;
}

std::string ExecutablePath() {
  char buffer[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

std::string ExecutableFileName() {
  std::string path = ExecutablePath();
  // "quarrow" when the path cannot be read.
  return path.empty() ? "quarrow" : ExtractFileName(path);
}

}  // namespace quarrow
