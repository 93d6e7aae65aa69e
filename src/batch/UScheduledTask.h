#pragma once
// A scheduled task as Quarrow creates it: a name, the script it runs and one trigger. The
// scheduler (systemd or cron) keeps the task; Quarrow keeps no task data of its own.
#include <string>

namespace quarrow {

enum class TTriggerKind { Once, Daily, Weekly, MonthlyOnDays, MonthlyOnWeekday, AtStartup, AtLogon };

// Weekday bits: Sunday 1, Monday 2, Tuesday 4, ... Saturday 64; month bits: January 1 ...
// December 2048; day bits: day 1 is bit 0 ... day 31 bit 30.
inline constexpr unsigned kAllMonths = 0xFFF;
// `WeekOfMonth` of the last such weekday of the month.
inline constexpr int kLastWeek = 5;

struct TTaskTrigger {
  TTriggerKind Kind = TTriggerKind::Daily;
  int Hour = 0;
  int Minute = 0;
  // Once: the day it runs; every N days or weeks: the day the count starts from. YYYY-MM-DD.
  std::string Date;
  // Daily: every N days (1 to 255); weekly: every N weeks (1 to 52).
  int Interval = 1;
  unsigned Weekdays = 0;
  unsigned Months = kAllMonths;
  unsigned Days = 0;
  // MonthlyOnWeekday: 1 first ... 4 fourth, kLastWeek last.
  int WeekOfMonth = 0;

  // Whether the trigger starts at a time of day (the start-up and logon kinds do not).
  bool HasTime() const { return Kind != TTriggerKind::AtStartup && Kind != TTriggerKind::AtLogon; }
};

// The trigger in words, as the task list shows it: "every day at 02:00", "every 2 weeks on Monday,
// Friday at 06:30", "on the last Sunday of January, July at 23:00", "at start-up".
std::string DescribeTrigger(const TTaskTrigger& trigger);

struct TScheduledTask {
  std::string Name;
  // The absolute path of the script the task runs.
  std::string Command;
  TTaskTrigger Trigger;
  // What the task list shows: the schedule in words, the next and the last run and how it ended,
  // where the scheduler tells them (empty otherwise).
  std::string Schedule;
  std::string NextRun;
  std::string LastRun;
  std::string Status;
};

// A task name becomes part of file names and of crontab comments: letters, digits, "-", "_" and
// "." only, not starting with "." and at most 64 characters. Throws std::invalid_argument saying
// what is wrong.
void CheckTaskName(const std::string& name);

// "Monday", "January": the names the words above use.
std::string WeekdayName(int index);  // 0 Sunday ... 6 Saturday
std::string MonthName(int index);    // 0 January ... 11 December

}  // namespace quarrow
