#include "batch/UScheduleCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "batch/UBatchOptions.h"
#include "batch/UCmdLineProcessor.h"
#include "batch/UScriptCommand.h"
#include "batch/UTaskList.h"
#include "batch/UTaskScheduler.h"
#include "db/UDBObjectFactory.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TerminalText.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

// The keys that shape a trigger; each trigger kind takes only some of them.
constexpr std::string_view kTriggerKeys[] = {"at", "date", "interval", "weekdays", "days", "week", "months"};

std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).lexically_normal().string(); }

[[noreturn]] void Refuse(const std::string& key, const std::string& value, const std::string& why) {
  throw std::invalid_argument(key + "=" + value + ": " + why);
}

// Each comma-separated part of `value` as `parse` reads it (-1: not understood).
template <typename Parse>
unsigned BitsOf(const std::string& key, const std::string& value, const std::string& hint, Parse parse) {
  unsigned bits = 0;
  for (const std::string& part : SplitString(value, ",")) {
    const int bit = parse(LowerCase(Trim(part)));
    if (bit < 0) Refuse(key, value, hint);
    bits |= 1u << bit;
  }
  return bits;
}

// "mon", "Monday": the day's index, Sunday 0; -1 for anything else.
int WeekdayIndex(const std::string& word) {
  for (int day = 0; day < 7; ++day) {
    const std::string name = LowerCase(WeekdayName(day));
    if (word == name || word == name.substr(0, 3)) return day;
  }
  return -1;
}

int MonthIndex(const std::string& word) {
  for (int month = 0; month < 12; ++month) {
    const std::string name = LowerCase(MonthName(month));
    if (word == name || word == name.substr(0, 3)) return month;
  }
  const int number = StrToIntDef(word, 0);
  return number >= 1 && number <= 12 && word.find_first_not_of("0123456789") == std::string::npos ? number - 1 : -1;
}

int WholeNumber(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int number = std::stoi(text);
  return number >= low && number <= high ? number : -1;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

bool IsDate(const std::string& text) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  char end = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &end) != 3) return false;
  return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}.ok();
}

void ReadTime(const TCmdLineParams& params, TTaskTrigger& trigger) {
  const std::string at = params.Value("at");
  if (at.empty()) throw std::invalid_argument("give at=HH:MM, the time of day the task runs");
  const size_t colon = at.find(':');
  const int hour = colon == std::string::npos ? -1 : WholeNumber(at.substr(0, colon), 0, 23);
  const int minute = colon == std::string::npos || at.size() - colon != 3 ? -1 : WholeNumber(at.substr(colon + 1), 0, 59);
  if (hour < 0 || minute < 0) Refuse("at", at, "give the time of day as HH:MM, 00:00 to 23:59");
  trigger.Hour = hour;
  trigger.Minute = minute;
}

void ReadDate(const TCmdLineParams& params, TTaskTrigger& trigger, bool required) {
  trigger.Date = params.Value("date");
  if (trigger.Date.empty()) {
    if (required) throw std::invalid_argument("give date=YYYY-MM-DD, the day the task runs once");
    trigger.Date = Today();
  } else if (!IsDate(trigger.Date)) {
    Refuse("date", trigger.Date, "give a date as YYYY-MM-DD");
  }
}

void ReadInterval(const TCmdLineParams& params, TTaskTrigger& trigger, int high, const char* unit) {
  const std::string interval = params.Value("interval");
  if (interval.empty()) return;
  trigger.Interval = WholeNumber(interval, 1, high);
  if (trigger.Interval < 0) Refuse("interval", interval, "give the " + std::string(unit) + " between runs, 1 to " + std::to_string(high));
}

void ReadWeekdays(const TCmdLineParams& params, TTaskTrigger& trigger) {
  const std::string weekdays = params.Value("weekdays");
  if (weekdays.empty()) throw std::invalid_argument("give weekdays=LIST, the days of the week the task runs (mon,wed,fri)");
  trigger.Weekdays = BitsOf("weekdays", weekdays, "give weekday names such as mon,wed,fri", WeekdayIndex);
}

void ReadMonthly(const TCmdLineParams& params, TTaskTrigger& trigger) {
  if (const std::string months = params.Value("months"); !months.empty()) {
    trigger.Months = BitsOf("months", months, "give month names or numbers such as jan,jul or 1,7", MonthIndex);
  }
  const std::string days = params.Value("days");
  const std::string week = params.Value("week");
  if (days.empty() == week.empty()) {
    throw std::invalid_argument("every=month: give either days=LIST (days of the month, 1,15) or week=WHICH with "
                                "weekdays=LIST (the first, second, third, fourth or last such weekday)");
  }
  if (!days.empty()) {
    trigger.Kind = TTriggerKind::MonthlyOnDays;
    trigger.Days = BitsOf("days", days, "give days of the month from 1 to 31, such as 1,15",
                          [](const std::string& word) { return WholeNumber(word, 1, 31) - 1; });
    if (params.Value("weekdays") != "") throw std::invalid_argument("weekdays= goes with week=, not with days=");
    return;
  }
  trigger.Kind = TTriggerKind::MonthlyOnWeekday;
  static const char* const kWeeks[] = {"first", "second", "third", "fourth", "last"};
  for (int i = 0; i < kLastWeek; ++i) {
    if (LowerCase(week) == kWeeks[i] || week == std::to_string(i + 1)) trigger.WeekOfMonth = i + 1;
  }
  if (trigger.WeekOfMonth == 0) Refuse("week", week, "give first, second, third, fourth or last");
  ReadWeekdays(params, trigger);
}

// The trigger keys `kind` takes, the others refused.
void RefuseOtherKeys(const TCmdLineParams& params, const std::string& every, std::initializer_list<std::string_view> taken) {
  for (std::string_view key : kTriggerKeys) {
    if (params.Value(key).empty()) continue;
    if (std::find(taken.begin(), taken.end(), key) == taken.end()) {
      throw std::invalid_argument(std::string(key) + "= does not go with every=" + every);
    }
  }
}

TTaskTrigger ReadTrigger(const TCmdLineParams& params) {
  const std::string every = LowerCase(params.Value("every"));
  TTaskTrigger trigger;
  if (every.empty()) {
    throw std::invalid_argument("give every=WHEN: once, day, week, month, startup or logon");
  } else if (every == "once") {
    RefuseOtherKeys(params, every, {"at", "date"});
    trigger.Kind = TTriggerKind::Once;
    ReadTime(params, trigger);
    ReadDate(params, trigger, true);
    char now[32];
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M", &local);
    char when[32];
    std::snprintf(when, sizeof when, "%s %02d:%02d", trigger.Date.c_str(), trigger.Hour, trigger.Minute);
    if (std::string(when) <= now) throw std::invalid_argument("date=" + trigger.Date + " at=" + params.Value("at") + ": that time has passed");
  } else if (every == "day") {
    RefuseOtherKeys(params, every, {"at", "date", "interval"});
    trigger.Kind = TTriggerKind::Daily;
    ReadTime(params, trigger);
    ReadInterval(params, trigger, 255, "days");
    ReadDate(params, trigger, false);
  } else if (every == "week") {
    RefuseOtherKeys(params, every, {"at", "date", "interval", "weekdays"});
    trigger.Kind = TTriggerKind::Weekly;
    ReadTime(params, trigger);
    ReadInterval(params, trigger, 52, "weeks");
    ReadWeekdays(params, trigger);
    ReadDate(params, trigger, false);
  } else if (every == "month") {
    RefuseOtherKeys(params, every, {"at", "months", "days", "week", "weekdays"});
    ReadTime(params, trigger);
    ReadMonthly(params, trigger);
  } else if (every == "startup" || every == "logon") {
    RefuseOtherKeys(params, every, {});
    trigger.Kind = every == "startup" ? TTriggerKind::AtStartup : TTriggerKind::AtLogon;
  } else {
    Refuse("every", params.Value("every"), "give once, day, week, month, startup or logon");
  }
  return trigger;
}

void PrintLine(std::ostream& stream, const std::string& line) { stream << TerminalText(line) << '\n'; }

int Add(const TScheduleRequest& request, const TCmdLineParams& params, const TConvertSessionObjectFactory& factory,
        TDBObjectFactory* sourceFactory, TDBObjectFactory* targetFactory) {
  std::unique_ptr<TTaskScheduler> scheduler = NewTaskScheduler(request.Backend);
  scheduler->CheckTrigger(request.Trigger);
  TScheduledTask task;
  task.Name = request.Name;
  task.Command = request.ScriptFile;
  task.Trigger = request.Trigger;
  if (!request.Replace && scheduler->Find(task.Name)) {
    throw std::runtime_error("a task named " + task.Name + " already exists in " + scheduler->BackendName() +
                             "; give replace=yes to replace it");
  }
  if (request.ScriptFile.rfind(ScheduledScriptsFolder(), 0) == 0) DataFolder("Quarrow/scripts");
  if (!request.SessionFile.empty()) {
    TDBLogonOption* source = nullptr;
    TDBLogonOption* target = nullptr;
    if (params.HasLogonKeys() && sourceFactory != nullptr && targetFactory != nullptr) {
      for (TDBObjectFactory* side : {sourceFactory, targetFactory}) {
        TDBLogonOption& option = side->GetLogon().GetLogonOption();
        // Only SSH keys on this command line turn the tunnel on.
        option.UseSSH = false;
        option.LoadFromParams(params.Pairs());
      }
      source = &sourceFactory->GetLogon().GetLogonOption();
      target = &targetFactory->GetLogon().GetLogonOption();
    }
    TScriptRequest script;
    script.SessionFile = request.SessionFile;
    script.ScriptFile = request.ScriptFile;
    script.LogFile = request.LogFile;
    WriteSessionScript(script, factory, source, target);
  } else {
    if (!FileExists(request.WorkspaceFile)) throw std::runtime_error("workspace file not found: " + request.WorkspaceFile);
    TBatchOptions options;
    options.Key = "workspace";
    options.SessionFile = request.WorkspaceFile;
    options.LogFile = request.LogFile;
    options.BatchFile = request.ScriptFile;
    if (!options.Validate()) throw std::runtime_error(options.Error);
    options.CreateBatchFile();
  }
  scheduler->Create(task, request.Replace);
  PrintLine(std::cout, "Task " + task.Name + " scheduled (" + scheduler->BackendName() + "): " +
                           DescribeTrigger(task.Trigger) + ", runs " + task.Command);
  return 0;
}

int List(const TScheduleRequest& request) {
  std::vector<std::vector<std::string>> rows = {{"NAME", "BACKEND", "SCHEDULE", "NEXT RUN", "LAST RUN", "STATUS", "SCRIPT"}};
  const TTaskListing listing = ListTasks(request.Backend);
  for (const std::string& problem : listing.Problems) PrintLine(std::cerr, "schedule list: " + problem);
  const int status = listing.Problems.empty() ? 0 : kStatusFailure;
  for (const auto& [backend, task] : listing.Tasks) {
    auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    rows.push_back({task.Name, backend, shown(task.Schedule), shown(task.NextRun), shown(task.LastRun),
                    shown(task.Status), shown(task.Command)});
  }
  if (rows.size() == 1) {
    PrintLine(std::cout, "No scheduled tasks.");
    return status;
  }
  std::vector<size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      std::string cell = row[i];
      if (i + 1 < row.size()) cell.resize(widths[i] + 2, ' ');
      line += cell;
    }
    PrintLine(std::cout, line);
  }
  return status;
}

int RunOrDelete(const TScheduleRequest& request) {
  if (request.Action == "delete") {
    const std::string backend = DeleteTask(request.Name, request.Backend);
    PrintLine(std::cout, "Task " + request.Name + " deleted (" + backend + ").");
    return 0;
  }
  return RunTask(request.Name, request.Backend);
}

}  // namespace

TScheduleRequest TScheduleRequest::FromParams(const TCmdLineParams& params) {
  TScheduleRequest r;
  const std::vector<std::string>& all = params.All();
  if (all.size() >= 2 && all[1].find('=') == std::string::npos) r.Action = LowerCase(all[1]);
  if (r.Action != "add" && r.Action != "list" && r.Action != "run" && r.Action != "delete") {
    throw std::invalid_argument("give add, list, run or delete after \"schedule\"");
  }
  r.Backend = LowerCase(params.Value("backend"));
  if (!r.Backend.empty() && r.Backend != "cron" && r.Backend != "systemd") Refuse("backend", params.Value("backend"), "give cron or systemd");
  const std::string replace = LowerCase(params.Value("replace"));
  if (!replace.empty() && replace != "yes" && replace != "no") Refuse("replace", params.Value("replace"), "give yes or no");
  r.Replace = replace == "yes";
  if (r.Action == "list") return r;
  r.Name = params.Value("name");
  CheckTaskName(r.Name);
  if (r.Action != "add") return r;
  const std::string session = params.Value("session");
  const std::string workspace = params.Value("workspace");
  if (session.empty() == workspace.empty()) {
    throw std::invalid_argument("give either session=FILE or workspace=FILE, what the task runs");
  }
  if (!workspace.empty() && params.HasLogonKeys()) {
    throw std::invalid_argument("workspace=: each listed session logs on with its own [SourceDB] and [TargetDB]; "
                                "give no logon keys");
  }
  r.Trigger = ReadTrigger(params);
  const std::string subject = Absolute(session.empty() ? workspace : session);
  (session.empty() ? r.WorkspaceFile : r.SessionFile) = subject;
  const std::string out = params.Value("out");
  r.ScriptFile = out.empty() ? ScheduledScriptsFolder() + r.Name + ".sh" : Absolute(out);
  const std::string log = params.Value("logfile");
  r.LogFile = log.empty() ? BatchFileNamesForSession(subject).LogFile : Absolute(log);
  return r;
}

int RunScheduleCommand(const TCmdLineParams& params, const TConvertSessionObjectFactory& factory,
                       TDBObjectFactory* sourceFactory, TDBObjectFactory* targetFactory) {
  const std::vector<std::string>& all = params.All();
  const std::string action = all.size() >= 2 && all[1].find('=') == std::string::npos ? " " + LowerCase(all[1]) : "";
  try {
    const TScheduleRequest request = TScheduleRequest::FromParams(params);
    if (request.Action == "add") return Add(request, params, factory, sourceFactory, targetFactory);
    if (request.Action == "list") return List(request);
    return RunOrDelete(request);
  } catch (const std::invalid_argument& error) {
    PrintLine(std::cerr, "schedule" + action + ": " + error.what());
    return kStatusUsage;
  } catch (const std::exception& error) {
    PrintLine(std::cerr, "schedule" + action + ": " + error.what());
    return kStatusFailure;
  }
}

}  // namespace quarrow
