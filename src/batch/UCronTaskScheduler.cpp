/*
 * Keeps scheduled tasks in the user's crontab, reading it with "crontab -l" and installing it with
 * "crontab -". CronSchedule turns a trigger into cron's time fields or refuses triggers cron
 * cannot express, and CronEntry pairs that line with a marker comment naming the task. List,
 * Create and Delete each read the whole crontab, find marker lines by task name and treat the
 * non-comment line right below as that task's entry. Create and Delete then write the whole text
 * back with only those pairs changed. EntryCommand undoes the quoting that CronEntry applied, so
 * List can report the script.
 */
#include "batch/UCronTaskScheduler.h"

#include <stdexcept>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr std::string_view kMarker = "# quarrow:";

// Bit i gives the value i + first. For example, bits 0b10010 with first 0 give "1,4", and for days
// of the month (first 1) bit 0 gives day 1.
std::string BitList(unsigned bits, int count, int first) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) {
    if ((bits & (1u << i)) != 0) values.push_back(std::to_string(i + first));
  }
  return JoinStrings(values, ",");
}

[[noreturn]] void Refuse(const std::string& what) {
  throw std::invalid_argument("cron cannot run a task " + what);
}

// The task name of a marker line, else empty.
std::string MarkedName(const std::string& line) {
  // rfind at position 0 only tests for the prefix. The name runs up to the first space, so "#
  // quarrow:nightly every day at 2:30" gives "nightly".
  if (line.rfind(kMarker, 0) != 0) return {};
  const std::string rest = line.substr(kMarker.size());
  return rest.substr(0, rest.find(' '));
}

// Whether the line below a marker is still the task's entry (a hand edit may have removed it).
bool IsEntryLine(const std::vector<std::string>& lines, size_t at) {
  // Only the line directly below counts; an empty or comment line there means the entry is gone,
  // and callers then leave that line in place.
  return at < lines.size() && !lines[at].empty() && lines[at].front() != '#';
}

// The script of an entry line: the last word, quoted for sh, with cron's "\%" undone.
std::string EntryCommand(const std::string& line) {
  // "\%" is undone before parsing. A line whose last character is not a quote yields an empty
  // command.
  std::string text = ReplaceAll(line, "\\%", "%");
  if (text.empty() || text.back() != '\'') return {};
  // Walk back over 'part' pieces joined by \' (how ShellQuote writes a quote).
  std::string word;
  size_t end = text.size() - 1;
  while (true) {
    // Each pass takes the text between the quote at `end` and the previous quote. If the three
    // characters before that quote are '\', a literal quote is prepended and the walk continues
    // leftwards. Trace for 'it'\''s': the first pass takes "s", sees '\' before it and makes "'s";
    // the next pass takes "it", finds nothing before it, and returns "it's".
    const size_t open = text.rfind('\'', end - 1);
    if (open == std::string::npos) return {};
    word = text.substr(open + 1, end - open - 1) + word;
    if (open >= 3 && text.compare(open - 3, 3, "'\\'") == 0) {
      word = "'" + word;
      end = open - 3;
      continue;
    }
    return word;
  }
}

}  // namespace

TCronTaskScheduler::TCronTaskScheduler(std::string crontabProgram) : crontab_(std::move(crontabProgram)) {}

std::string CronSchedule(const TTaskTrigger& trigger) {
  // Cron's field order puts the minute before the hour.
  const std::string time = std::to_string(trigger.Minute) + " " + std::to_string(trigger.Hour);
  switch (trigger.Kind) {
    case TTriggerKind::Once:
      Refuse("once on a date (a crontab line repeats every year); give backend=systemd");
    case TTriggerKind::Daily:
      if (trigger.Interval != 1) {
        Refuse("every " + std::to_string(trigger.Interval) +
               " days (only every day, or on chosen days of the month with every=month days=...); give "
               "backend=systemd");
      }
      return time + " * * *";
    case TTriggerKind::Weekly:
      if (trigger.Interval != 1) {
        Refuse("every " + std::to_string(trigger.Interval) + " weeks (only every week); give backend=systemd");
      }
      // The weekday field lists the set bits as cron weekdays 0 to 6, and the day-of-month field
      // stays "*".
      return time + " * * " + BitList(trigger.Weekdays, 7, 0);
    case TTriggerKind::MonthlyOnDays: {
      // When every kAllMonths bit is set, the month field is "*"; otherwise the months are listed
      // from 1. The weekday field stays "*", so only the listed days of the month match.
      const std::string months = (trigger.Months & kAllMonths) == kAllMonths ? "*" : BitList(trigger.Months, 12, 1);
      return time + " " + BitList(trigger.Days, 31, 1) + " " + months + " *";
    }
    case TTriggerKind::MonthlyOnWeekday:
      Refuse("on the nth weekday of a month (a line with both days and weekdays runs on either); give "
             "backend=systemd");
    case TTriggerKind::AtStartup:
      return "@reboot";
    case TTriggerKind::AtLogon:
      Refuse("at logon (cron knows no logons); give backend=systemd");
  }
  // Refuse never returns, so no case falls through. This line is reached only for a Kind outside
  // the cases above.
  Refuse("on this trigger");
}

// The schedule text is discarded; only a refusal matters here.
void TCronTaskScheduler::CheckTrigger(const TTaskTrigger& trigger) const { CronSchedule(trigger); }

std::string CronEntry(const TScheduledTask& task) {
  CheckTaskName(task.Name);
  // A line break would split the entry into lines that cron reads separately.
  if (task.Command.find_first_of("\n\r") != std::string::npos) {
    throw std::invalid_argument("cron cannot run a script whose path holds a line break: " + task.Command);
  }
  // cron turns an unescaped "%" into a line break, even between quotes.
  return std::string(kMarker) + task.Name + " " + DescribeTrigger(task.Trigger) + "\n" + CronSchedule(task.Trigger) +
         " " + ReplaceAll(ShellQuote(task.Command), "%", "\\%") + "\n";
}

std::string TCronTaskScheduler::ReadCrontab() const {
  const ProgramResult result = RunProgram({crontab_, "-l"});
  if (result.exitStatus == 0) return result.output;
  // A user who never had a crontab is told so, with status 1.
  if (ContainsText(result.errors, "no crontab for")) return {};
  throw std::runtime_error("crontab -l failed: " + Trim(result.errors));
}

void TCronTaskScheduler::WriteCrontab(const std::string& text) const {
  const ProgramResult result = RunProgram({crontab_, "-"}, text);
  if (result.exitStatus != 0) throw std::runtime_error("crontab - failed: " + Trim(result.errors + result.output));
}

std::vector<TScheduledTask> TCronTaskScheduler::List() {
  const std::vector<std::string> lines = SplitLines(ReadCrontab());
  std::vector<TScheduledTask> tasks;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = MarkedName(lines[i]);
    if (name.empty()) continue;
    TScheduledTask task;
    task.Name = name;
    // The schedule words follow the marker, the name and one space; a marker holding only a name
    // gives an empty schedule.
    const size_t words = kMarker.size() + name.size() + 1;
    task.Schedule = words < lines[i].size() ? lines[i].substr(words) : std::string();
    // Command stays empty when the entry line is missing or does not end in a quoted word.
    if (IsEntryLine(lines, i + 1)) task.Command = EntryCommand(lines[i + 1]);
    tasks.push_back(std::move(task));
  }
  return tasks;
}

void TCronTaskScheduler::Create(const TScheduledTask& task, bool replace) {
  // CronEntry validates the task before the crontab is read, so a refused task leaves the crontab
  // untouched.
  const std::string entry = CronEntry(task);
  const std::string before = ReadCrontab();
  const std::vector<std::string> lines = SplitLines(before);
  std::string text;
  bool found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (MarkedName(lines[i]) == task.Name) {
      // Throws before anything is written, so the crontab stays as it was.
      if (!replace) throw std::runtime_error("a task named " + task.Name + " already exists; give replace=yes to replace it");
      // The entry stands where the old one stood.
      if (!found) text += entry;
      // Further marker lines with the same name are dropped without writing the entry again, so
      // duplicates collapse into one entry.
      found = true;
      // Skips the old entry line so it is replaced rather than kept beside the new one.
      if (IsEntryLine(lines, i + 1)) ++i;
      continue;
    }
    text += lines[i] + "\n";
  }
  // A task not yet present goes at the end of the crontab.
  if (!found) text += entry;
  WriteCrontab(text);
}

void TCronTaskScheduler::Delete(const std::string& name) {
  const std::vector<std::string> lines = SplitLines(ReadCrontab());
  std::string text;
  bool found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (MarkedName(lines[i]) == name) {
      found = true;
      if (IsEntryLine(lines, i + 1)) ++i;
      continue;
    }
    text += lines[i] + "\n";
  }
  // Nothing is written when no marker matched.
  if (!found) throw std::runtime_error("no task named " + name + " in cron");
  WriteCrontab(text);
}

}  // namespace quarrow
