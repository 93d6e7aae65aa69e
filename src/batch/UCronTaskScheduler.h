#pragma once
// Tasks as entries of the user's crontab. Quarrow owns only the entries it marked: a comment line
// "# quarrow:NAME <schedule in words>" and the entry line below it. Every other line of the
// crontab is written back as it was read.
#include <string>

#include "batch/UTaskScheduler.h"

namespace quarrow {

class TCronTaskScheduler : public TTaskScheduler {
 public:
  // `crontabProgram`: the program that reads ("-l") and installs ("-") the crontab.
  explicit TCronTaskScheduler(std::string crontabProgram = CrontabProgram());

  std::string BackendName() const override { return "cron"; }
  void CheckTrigger(const TTaskTrigger& trigger) const override;
  std::vector<TScheduledTask> List() override;
  void Create(const TScheduledTask& task, bool replace) override;
  void Delete(const std::string& name) override;

 private:
  std::string ReadCrontab() const;
  void WriteCrontab(const std::string& text) const;

  std::string crontab_;
};

// The five time fields of a crontab line ("30 2 * * 1,5") or "@reboot"; throws
// std::invalid_argument when cron cannot start a task on that trigger.
std::string CronSchedule(const TTaskTrigger& trigger);

// The two lines Quarrow writes for a task, each ending in a line break.
std::string CronEntry(const TScheduledTask& task);

}  // namespace quarrow
