#include "batch/USystemdTaskScheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr std::string_view kPrefix = "quarrow-";
constexpr std::string_view kDescription = "Description=Quarrow task ";

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

std::string List(unsigned bits, int count, int first, bool twoDigits) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) {
    if ((bits & (1u << i)) != 0) values.push_back(twoDigits ? TwoDigits(i + first) : std::to_string(i + first));
  }
  return JoinStrings(values, ",");
}

std::string WeekdayList(unsigned weekdays) {
  std::vector<std::string> names;
  for (int day = 0; day < 7; ++day) {
    if ((weekdays & (1u << day)) != 0) names.push_back(WeekdayName(day).substr(0, 3));
  }
  return JoinStrings(names, ",");
}

std::string MonthField(unsigned months) {
  return (months & kAllMonths) == kAllMonths ? "*" : List(months, 12, 1, true);
}

// A date as the schedule command checked it: YYYY-MM-DD.
std::chrono::year_month_day ParseDate(const std::string& text) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day);
  return {std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

std::string DateText(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

// The Sunday that starts the week of `date`: weeks of an every-N-weeks trigger count from it.
std::string WeekStart(const std::string& date) {
  const std::chrono::sys_days day{ParseDate(date)};
  const std::chrono::weekday weekday{day};
  return DateText(std::chrono::year_month_day{day - std::chrono::days{weekday.c_encoding()}});
}

// A timer has no "every N days": the timer fires daily (or on the weekdays) and this condition,
// counting whole days (or weeks) from the start date at noon so that daylight saving cannot
// tip it, lets every Nth of them through. "$$" and "%%" are a literal "$" and "%" in a unit file.
std::string IntervalCondition(const std::string& since, int daysPerStep, int interval) {
  return "ExecCondition=/bin/sh -c 'test $$(( ($$(date +%%s -d 12:00) - $$(date +%%s -d \"" + since +
         " 12:00\")) / 86400 / " + std::to_string(daysPerStep) + " %% " + std::to_string(interval) + " )) -eq 0'\n";
}

// A path as one word of a unit file's command line.
std::string UnitQuote(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      throw std::invalid_argument("systemd cannot run a script whose path holds a control character: " + text);
    }
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '$') quoted += '$';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// The path of an ExecStart= line written by UnitQuote.
std::string UnitUnquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  text = text.substr(1, text.size() - 2);
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool doubled = (c == '$' || c == '%') && i + 1 < text.size() && text[i + 1] == c;
    if ((c == '\\' && i + 1 < text.size()) || doubled) ++i;
    plain += text[i];
  }
  return plain;
}

std::string Header(const TScheduledTask& task) {
  return "[Unit]\n" + std::string(kDescription) + task.Name + ": " + DescribeTrigger(task.Trigger) + "\n";
}

// What "systemctl show" says when it has no time to tell.
std::string Shown(const std::string& value) { return value == "n/a" || value == "0" ? std::string() : value; }

}  // namespace

TSystemdTaskScheduler::TSystemdTaskScheduler(std::string unitFolder, std::string systemctl)
    : unitFolder_(std::move(unitFolder)), systemctl_(std::move(systemctl)) {}

std::string TSystemdTaskScheduler::UserUnitFolder() { return ConfigHomeFolder() + "/systemd/user"; }

std::string SystemdCalendar(const TTaskTrigger& trigger) {
  const std::string time = TwoDigits(trigger.Hour) + ":" + TwoDigits(trigger.Minute) + ":00";
  switch (trigger.Kind) {
    case TTriggerKind::Once:
      return trigger.Date + " " + time;
    case TTriggerKind::Daily:
      return "*-*-* " + time;
    case TTriggerKind::Weekly:
      return WeekdayList(trigger.Weekdays) + " *-*-* " + time;
    case TTriggerKind::MonthlyOnDays:
      return "*-" + MonthField(trigger.Months) + "-" + List(trigger.Days, 31, 1, true) + " " + time;
    case TTriggerKind::MonthlyOnWeekday: {
      const std::string days = trigger.WeekOfMonth == kLastWeek
                                   ? "~07/1"
                                   : "-" + TwoDigits(trigger.WeekOfMonth * 7 - 6) + ".." + TwoDigits(trigger.WeekOfMonth * 7);
      return WeekdayList(trigger.Weekdays) + " *-" + MonthField(trigger.Months) + days + " " + time;
    }
    case TTriggerKind::AtStartup:
    case TTriggerKind::AtLogon:
      return {};
  }
  return {};
}

void TSystemdTaskScheduler::CheckTrigger(const TTaskTrigger& /*trigger*/) const {
  // Every trigger Quarrow offers has a timer (or, at logon, a wanted service).
}

std::string SystemdServiceUnit(const TScheduledTask& task) {
  CheckTaskName(task.Name);
  std::string unit = Header(task) + "\n[Service]\nType=oneshot\n";
  const TTaskTrigger& trigger = task.Trigger;
  if (trigger.Kind == TTriggerKind::Daily && trigger.Interval > 1) {
    unit += IntervalCondition(trigger.Date, 1, trigger.Interval);
  } else if (trigger.Kind == TTriggerKind::Weekly && trigger.Interval > 1) {
    unit += IntervalCondition(WeekStart(trigger.Date), 7, trigger.Interval);
  }
  unit += "ExecStart=" + UnitQuote(task.Command) + "\n";
  if (trigger.Kind == TTriggerKind::AtLogon) unit += "\n[Install]\nWantedBy=default.target\n";
  return unit;
}

std::string SystemdTimerUnit(const TScheduledTask& task) {
  CheckTaskName(task.Name);
  if (task.Trigger.Kind == TTriggerKind::AtLogon) return {};
  std::string unit = Header(task) + "\n[Timer]\n";
  // A user's timers start with the user's systemd: at boot only for a user who lingers, else at
  // the first logon after it.
  unit += task.Trigger.Kind == TTriggerKind::AtStartup ? "OnBootSec=1min\n"
                                                      : "OnCalendar=" + SystemdCalendar(task.Trigger) + "\n";
  return unit + "\n[Install]\nWantedBy=timers.target\n";
}

std::string TSystemdTaskScheduler::UnitPath(const std::string& name, const char* suffix) const {
  return unitFolder_ + "/" + std::string(kPrefix) + name + suffix;
}

void TSystemdTaskScheduler::Systemctl(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {systemctl_, "--user"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramResult result = RunProgram(argv);
  if (result.exitStatus != 0) {
    throw std::runtime_error("systemctl --user " + JoinStrings(args, " ") + " failed: " + Trim(result.errors + result.output));
  }
}

std::vector<std::pair<std::string, std::string>> TSystemdTaskScheduler::Show(
    const std::string& unit, const std::vector<std::string>& properties) const {
  std::vector<std::string> argv = {systemctl_, "--user", "show", unit};
  for (const std::string& property : properties) argv.push_back("--property=" + property);
  std::vector<std::pair<std::string, std::string>> values;
  try {
    const ProgramResult result = RunProgram(argv);
    if (result.exitStatus != 0) return values;
    for (const std::string& line : SplitLines(result.output)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) values.emplace_back(line.substr(0, eq), Shown(line.substr(eq + 1)));
    }
  } catch (const std::exception&) {
    // No systemctl to ask: the list shows what the unit files say.
  }
  return values;
}

TScheduledTask TSystemdTaskScheduler::ReadTask(const std::string& name, bool runTimes) const {
  TScheduledTask task;
  task.Name = name;
  for (const std::string& line : SplitLines(ReadFileBytes(UnitPath(name, ".service")))) {
    if (line.starts_with(kDescription)) {
      const size_t colon = line.find(": ");
      if (colon != std::string::npos) task.Schedule = line.substr(colon + 2);
    } else if (line.starts_with("ExecStart=")) {
      task.Command = UnitUnquote(line.substr(10));
    }
  }
  if (!runTimes) return task;
  const std::string unit = std::string(kPrefix) + name;
  if (FileExists(UnitPath(name, ".timer"))) {
    for (const auto& [key, value] : Show(unit + ".timer", {"NextElapseUSecRealtime", "LastTriggerUSec"})) {
      if (key == "NextElapseUSecRealtime") task.NextRun = value;
      if (key == "LastTriggerUSec") task.LastRun = value.empty() ? "Never" : value;
    }
  }
  for (const auto& [key, value] : Show(unit + ".service", {"Result", "ExecMainStatus"})) {
    if (key == "Result") task.Status = value;
    if (key == "ExecMainStatus" && !value.empty() && !task.Status.empty()) task.Status += " (exit status " + value + ")";
  }
  return task;
}

std::vector<TScheduledTask> TSystemdTaskScheduler::List() {
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(unitFolder_, error)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(kPrefix) && file.ends_with(".service")) {
      names.push_back(file.substr(kPrefix.size(), file.size() - kPrefix.size() - 8));
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<TScheduledTask> tasks;
  for (const std::string& name : names) tasks.push_back(ReadTask(name, true));
  return tasks;
}

std::optional<TScheduledTask> TSystemdTaskScheduler::Find(const std::string& name) {
  CheckTaskName(name);
  if (!FileExists(UnitPath(name, ".service"))) return std::nullopt;
  return ReadTask(name, false);
}

void TSystemdTaskScheduler::Create(const TScheduledTask& task, bool replace) {
  const std::string service = SystemdServiceUnit(task);
  const std::string timer = SystemdTimerUnit(task);
  const std::string servicePath = UnitPath(task.Name, ".service");
  const std::string timerPath = UnitPath(task.Name, ".timer");
  const bool exists = FileExists(servicePath);
  if (exists && !replace) throw std::runtime_error("a task named " + task.Name + " already exists; give replace=yes to replace it");
  if (exists) Delete(task.Name);
  std::filesystem::create_directories(unitFolder_);
  WriteFileAtomically(servicePath, service);
  if (!timer.empty()) WriteFileAtomically(timerPath, timer);
  try {
    Systemctl({"daemon-reload"});
    const std::string unit = std::string(kPrefix) + task.Name + (timer.empty() ? ".service" : ".timer");
    // Started now, a timer whose only trigger is the boot would run the task at once.
    const bool startNow = !timer.empty() && task.Trigger.Kind != TTriggerKind::AtStartup;
    Systemctl(startNow ? std::vector<std::string>{"enable", "--now", unit} : std::vector<std::string>{"enable", unit});
  } catch (const std::exception&) {
    // A task the scheduler did not take is not left half made.
    std::error_code ignored;
    std::filesystem::remove(servicePath, ignored);
    std::filesystem::remove(timerPath, ignored);
    throw;
  }
}

void TSystemdTaskScheduler::Delete(const std::string& name) {
  CheckTaskName(name);
  const std::string servicePath = UnitPath(name, ".service");
  const std::string timerPath = UnitPath(name, ".timer");
  if (!FileExists(servicePath)) throw std::runtime_error("no task named " + name + " in systemd");
  const bool timer = FileExists(timerPath);
  const std::string unit = std::string(kPrefix) + name + (timer ? ".timer" : ".service");
  try {
    Systemctl({"disable", "--now", unit});
  } catch (const std::exception&) {
    // Without a systemd to ask, the links "enable" made are removed by hand.
    std::error_code ignored;
    std::filesystem::remove(unitFolder_ + "/timers.target.wants/" + unit, ignored);
    std::filesystem::remove(unitFolder_ + "/default.target.wants/" + unit, ignored);
  }
  std::error_code ignored;
  std::filesystem::remove(timerPath, ignored);
  std::filesystem::remove(servicePath, ignored);
  try {
    Systemctl({"daemon-reload"});
  } catch (const std::exception&) {
    // The units are gone from the folder; systemd forgets them at its next reload.
  }
}

}  // namespace quarrow
