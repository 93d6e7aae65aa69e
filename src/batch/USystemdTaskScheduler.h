#pragma once
// Tasks as systemd user units: quarrow-NAME.service runs the script, quarrow-NAME.timer starts it
// on the trigger (a logon task has no timer: its service is wanted by default.target). Quarrow
// owns only the units of that name pattern in the user's unit folder.
#include <string>

#include "batch/UTaskScheduler.h"

namespace quarrow {

class TSystemdTaskScheduler : public TTaskScheduler {
 public:
  // `unitFolder`: where user units live (default $XDG_CONFIG_HOME/systemd/user); `systemctl`: the
  // program told to reload, enable, disable and report them.
  explicit TSystemdTaskScheduler(std::string unitFolder = UserUnitFolder(), std::string systemctl = SystemctlProgram());

  std::string BackendName() const override { return "systemd"; }
  void CheckTrigger(const TTaskTrigger& trigger) const override;
  std::vector<TScheduledTask> List() override;
  void Create(const TScheduledTask& task, bool replace) override;
  void Delete(const std::string& name) override;
  std::optional<TScheduledTask> Find(const std::string& name) override;

  static std::string UserUnitFolder();

 private:
  std::string UnitPath(const std::string& name, const char* suffix) const;
  // The task its service unit describes; with `runTimes`, what systemctl tells of its runs.
  TScheduledTask ReadTask(const std::string& name, bool runTimes) const;
  // Runs "systemctl --user ARGS"; throws with its error text when it fails.
  void Systemctl(const std::vector<std::string>& args) const;
  // The properties "systemctl --user show" tells of a unit; empty when it cannot.
  std::vector<std::pair<std::string, std::string>> Show(const std::string& unit,
                                                        const std::vector<std::string>& properties) const;

  std::string unitFolder_;
  std::string systemctl_;
};

// The OnCalendar= value of a trigger ("*-*-* 02:00:00"); empty for the start-up and logon kinds.
std::string SystemdCalendar(const TTaskTrigger& trigger);
// The unit files Quarrow writes for a task; the timer is empty for a logon task.
std::string SystemdServiceUnit(const TScheduledTask& task);
std::string SystemdTimerUnit(const TScheduledTask& task);

}  // namespace quarrow
