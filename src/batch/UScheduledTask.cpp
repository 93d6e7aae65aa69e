#include "batch/UScheduledTask.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 5> kWeeks = {"first", "second", "third", "fourth", "last"};

std::string TimeOfDay(const TTaskTrigger& trigger) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", trigger.Hour % 100, trigger.Minute % 100);
  return text;
}

std::string WeekdayList(unsigned weekdays) {
  std::vector<std::string> names;
  for (int day = 0; day < 7; ++day) {
    if ((weekdays & (1u << day)) != 0) names.push_back(kWeekdays[static_cast<size_t>(day)]);
  }
  return JoinStrings(names, ", ");
}

std::string MonthList(unsigned months) {
  if ((months & kAllMonths) == kAllMonths) return "every month";
  std::vector<std::string> names;
  for (int month = 0; month < 12; ++month) {
    if ((months & (1u << month)) != 0) names.push_back(kMonths[static_cast<size_t>(month)]);
  }
  return JoinStrings(names, ", ");
}

std::string DayList(unsigned days) {
  std::vector<std::string> numbers;
  for (int day = 0; day < 31; ++day) {
    if ((days & (1u << day)) != 0) numbers.push_back(std::to_string(day + 1));
  }
  return JoinStrings(numbers, ", ");
}

std::string Every(int interval, const std::string& unit) {
  return interval <= 1 ? "every " + unit : "every " + std::to_string(interval) + " " + unit + "s";
}

}  // namespace

std::string WeekdayName(int index) { return kWeekdays.at(static_cast<size_t>(index)); }
std::string MonthName(int index) { return kMonths.at(static_cast<size_t>(index)); }

std::string DescribeTrigger(const TTaskTrigger& trigger) {
  const std::string at = " at " + TimeOfDay(trigger);
  switch (trigger.Kind) {
    case TTriggerKind::Once:
      return "once on " + trigger.Date + at;
    case TTriggerKind::Daily:
      return Every(trigger.Interval, "day") + at;
    case TTriggerKind::Weekly:
      return Every(trigger.Interval, "week") + " on " + WeekdayList(trigger.Weekdays) + at;
    case TTriggerKind::MonthlyOnDays:
      return "on day " + DayList(trigger.Days) + " of " + MonthList(trigger.Months) + at;
    case TTriggerKind::MonthlyOnWeekday: {
      const int week = trigger.WeekOfMonth >= 1 && trigger.WeekOfMonth <= kLastWeek ? trigger.WeekOfMonth : 1;
      return std::string("on the ") + kWeeks[static_cast<size_t>(week - 1)] + " " + WeekdayList(trigger.Weekdays) +
             " of " + MonthList(trigger.Months) + at;
    }
    case TTriggerKind::AtStartup:
      return "at start-up";
    case TTriggerKind::AtLogon:
      return "at logon";
  }
  return {};
}

void CheckTaskName(const std::string& name) {
  if (name.empty()) throw std::invalid_argument("give name=NAME, the task's name");
  if (name.size() > 64) throw std::invalid_argument("task name " + name + " is longer than 64 characters");
  if (name.front() == '.') throw std::invalid_argument("task name " + name + " starts with \".\"");
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
    if (!allowed) {
      throw std::invalid_argument("task name " + name +
                                  " may hold letters, digits, \"-\", \"_\" and \".\" only");
    }
  }
}

}  // namespace quarrow
