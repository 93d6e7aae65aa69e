#include "batch/UTaskScheduler.h"

#include <cstdlib>
#include <stdexcept>

#include "batch/UCronTaskScheduler.h"
#include "batch/USystemdTaskScheduler.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

std::string ProgramFromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::string CrontabProgram() { return ProgramFromEnvironment("QUARROW_CRONTAB", "crontab"); }
std::string SystemctlProgram() { return ProgramFromEnvironment("QUARROW_SYSTEMCTL", "systemctl"); }

std::optional<TScheduledTask> TTaskScheduler::Find(const std::string& name) {
  for (TScheduledTask& task : List()) {
    if (task.Name == name) return std::move(task);
  }
  return std::nullopt;
}

int TTaskScheduler::RunNow(const std::string& name) {
  const std::optional<TScheduledTask> task = Find(name);
  if (!task) throw std::runtime_error("no task named " + name + " in " + BackendName());
  if (!FileExists(task->Command)) throw std::runtime_error("task " + name + ": script not found: " + task->Command);
  return RunProgramAttached({task->Command});
}

bool UserSystemdRuns() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (FileExists(std::string(runtime) + "/systemd/private")) return true;
  }
  const std::string systemctl = SystemctlProgram();
  if (!ProgramExists(systemctl)) return false;
  try {
    const std::string state = Trim(RunProgram({systemctl, "--user", "is-system-running"}).output);
    // "degraded": a unit failed, yet timers run.
    return state == "running" || state == "degraded" || state == "starting" || state == "initializing";
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<TTaskScheduler> NewTaskScheduler(const std::string& backend) {
  const std::string chosen = backend.empty() ? (UserSystemdRuns() ? "systemd" : "cron") : LowerCase(backend);
  if (chosen == "systemd") return std::make_unique<TSystemdTaskScheduler>();
  if (chosen == "cron") return std::make_unique<TCronTaskScheduler>();
  throw std::invalid_argument("backend=" + backend + ": give cron or systemd");
}

std::vector<std::unique_ptr<TTaskScheduler>> InstalledTaskSchedulers() {
  std::vector<std::unique_ptr<TTaskScheduler>> schedulers;
  schedulers.push_back(std::make_unique<TSystemdTaskScheduler>());
  if (ProgramExists(CrontabProgram())) schedulers.push_back(std::make_unique<TCronTaskScheduler>());
  return schedulers;
}

}  // namespace quarrow
