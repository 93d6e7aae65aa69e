#pragma once
// The tasks of every scheduler Quarrow uses, as both the "schedule" command and the window's task
// list show and change them: one place that knows where to look and what a deletion removes.
#include <memory>
#include <string>
#include <vector>

#include "batch/UScheduledTask.h"
#include "batch/UTaskScheduler.h"

namespace quarrow {

struct TListedTask {
  std::string Backend;  // "systemd" or "cron"
  TScheduledTask Task;
};

struct TTaskListing {
  std::vector<TListedTask> Tasks;
  // One line per scheduler that could not be read: "cron: crontab -l failed: ...".
  std::vector<std::string> Problems;
};

// The schedulers a task is looked up in: the one `backend` names, else every installed one.
std::vector<std::unique_ptr<TTaskScheduler>> SchedulersFor(const std::string& backend);

// Every task of those schedulers; a scheduler that cannot be read is noted, the others listed.
TTaskListing ListTasks(const std::string& backend = {});

// Deletes the task of that name from the first scheduler holding it, and the script "schedule
// add" wrote for it into its own folder; answers that scheduler's name. Throws when none holds it.
std::string DeleteTask(const std::string& name, const std::string& backend = {});

// Runs the task of that name now, in the foreground; its exit status. Throws when no scheduler
// holds it or its script is gone.
int RunTask(const std::string& name, const std::string& backend = {});

// The folder "schedule add" writes scripts into when no script is named ($XDG_DATA_HOME/Quarrow/scripts/).
std::string ScheduledScriptsFolder();

}  // namespace quarrow
