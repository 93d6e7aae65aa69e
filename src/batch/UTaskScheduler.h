#pragma once
// The scheduler that starts tasks at their time: systemd user timers where a user systemd runs,
// else the user's crontab. One interface, so the schedule command does not care which.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/UScheduledTask.h"

namespace quarrow {

class TTaskScheduler {
 public:
  virtual ~TTaskScheduler() = default;

  // "systemd" or "cron", as backend= names it.
  virtual std::string BackendName() const = 0;
  // Throws std::invalid_argument saying why when this scheduler cannot start a task so.
  virtual void CheckTrigger(const TTaskTrigger& trigger) const = 0;
  // The tasks Quarrow created in this scheduler; the tasks of others are left out.
  virtual std::vector<TScheduledTask> List() = 0;
  // Creates the task; an existing task of that name is replaced when `replace` says so and
  // refused otherwise.
  virtual void Create(const TScheduledTask& task, bool replace) = 0;
  // Throws when there is no task of that name.
  virtual void Delete(const std::string& name) = 0;

  // The task of that name, without asking the scheduler for its run times where that costs.
  virtual std::optional<TScheduledTask> Find(const std::string& name);
  // Runs the task's script now in the foreground; its exit status.
  int RunNow(const std::string& name);
};

// The scheduler backend= names ("cron" or "systemd"); empty: systemd when a user systemd runs,
// else cron. Throws std::invalid_argument for another name.
std::unique_ptr<TTaskScheduler> NewTaskScheduler(const std::string& backend);

// Where tasks are looked up by name when no backend= is given: both, systemd first, cron only
// when a crontab program is installed.
std::vector<std::unique_ptr<TTaskScheduler>> InstalledTaskSchedulers();

// Whether a systemd user instance runs for this user.
bool UserSystemdRuns();

// The crontab and systemctl programs: $QUARROW_CRONTAB and $QUARROW_SYSTEMCTL when set, so a
// test can stand in for them; "crontab" and "systemctl" otherwise.
std::string CrontabProgram();
std::string SystemctlProgram();

}  // namespace quarrow
