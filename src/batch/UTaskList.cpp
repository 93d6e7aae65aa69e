#include "batch/UTaskList.h"

#include <filesystem>
#include <stdexcept>

#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string ScheduledScriptsFolder() { return DataHomeFolder() + "/Quarrow/scripts/"; }

std::vector<std::unique_ptr<TTaskScheduler>> SchedulersFor(const std::string& backend) {
  if (backend.empty()) return InstalledTaskSchedulers();
  std::vector<std::unique_ptr<TTaskScheduler>> one;
  one.push_back(NewTaskScheduler(backend));
  return one;
}

TTaskListing ListTasks(const std::string& backend) {
  TTaskListing listing;
  for (const auto& scheduler : SchedulersFor(backend)) {
    try {
      for (TScheduledTask& task : scheduler->List()) listing.Tasks.push_back({scheduler->BackendName(), std::move(task)});
    } catch (const std::exception& error) {
      listing.Problems.push_back(scheduler->BackendName() + ": " + error.what());
    }
  }
  return listing;
}

namespace {

[[noreturn]] void NoSuchTask(const std::string& name, const std::string& backend) {
  throw std::runtime_error("no task named " + name + (backend.empty() ? std::string() : " in " + LowerCase(backend)));
}

}  // namespace

int RunTask(const std::string& name, const std::string& backend) {
  for (const auto& scheduler : SchedulersFor(backend)) {
    if (scheduler->Find(name)) return scheduler->RunNow(name);
  }
  NoSuchTask(name, backend);
}

std::string DeleteTask(const std::string& name, const std::string& backend) {
  for (const auto& scheduler : SchedulersFor(backend)) {
    const std::optional<TScheduledTask> task = scheduler->Find(name);
    if (!task) continue;
    scheduler->Delete(name);
    // A script "schedule add" wrote into its own folder goes with its task; any other is the user's.
    if (task->Command.rfind(ScheduledScriptsFolder(), 0) == 0) {
      std::error_code ignored;
      std::filesystem::remove(task->Command, ignored);
    }
    return scheduler->BackendName();
  }
  NoSuchTask(name, backend);
}

}  // namespace quarrow
