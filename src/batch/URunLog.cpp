#include "batch/URunLog.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/Folders.h"

namespace quarrow {

namespace {

constexpr std::string_view kPrefix = "run-";
constexpr std::string_view kSuffix = ".log";

// Run logs by name, which sorts them by the time they were started.
std::vector<std::filesystem::path> RunLogs(const std::string& folder) {
  std::vector<std::filesystem::path> logs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix)) {
      logs.push_back(entry.path());
    }
  }
  std::sort(logs.begin(), logs.end());
  return logs;
}

}  // namespace

std::string NewRunLogFile() {
  const std::string folder = StateFolder("Quarrow/logs");
  std::vector<std::filesystem::path> logs = RunLogs(folder);
  for (size_t i = 0; i + (kKeptRunLogs - 1) < logs.size(); ++i) {
    std::error_code ignored;  // a log another run removed first is gone all the same
    std::filesystem::remove(logs[i], ignored);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // The process id keeps two runs started in the same second apart.
  return folder + std::string(kPrefix) + stamp + "-" + std::to_string(::getpid()) + std::string(kSuffix);
}

}  // namespace quarrow
