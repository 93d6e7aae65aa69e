// The two scheduler backends: each trigger in crontab fields and in systemd calendar terms (or
// refused where the backend has no such trigger), task names that could break out of a file name
// or a crontab comment, the crontab kept intact around Quarrow's own entries, and the unit files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <stdexcept>

#include "batch/UCronTaskScheduler.h"
#include "batch/UScheduledTask.h"
#include "batch/USystemdTaskScheduler.h"
#include "batch/UTaskScheduler.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "support/FakeSchedulerPrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

// Builds a trigger of one kind at hour:minute, 02:00 unless given; every other field stays as a
// default-constructed TTaskTrigger has it.
TTaskTrigger Trigger(TTriggerKind kind, int hour = 2, int minute = 0) {
  TTaskTrigger trigger;
  trigger.Kind = kind;
  trigger.Hour = hour;
  trigger.Minute = minute;
  return trigger;
}

// One row of expectations shared by the trigger test and the systemd-analyze test, so each trigger
// is checked by both.
struct TriggerCase {
  const char* what;
  TTaskTrigger trigger;
  const char* words;
  // A refused case must still carry cronRefusal, which the test expects to find inside the
  // invalid_argument message.
  const char* cron;     // nullptr: refused, and the refusal names `cronRefusal`
  const char* cronRefusal;
  const char* systemd;  // OnCalendar=, empty for the start-up and logon kinds
};

// `t` is reused from case to case, so a case inherits the fields set before it unless it resets
// them; for example, "every 2 weeks" keeps 06:30 from the weekly case.
std::vector<TriggerCase> TriggerCases() {
  std::vector<TriggerCase> cases;
  auto add = [&](const char* what, TTaskTrigger trigger, const char* words, const char* cron, const char* refusal,
                 const char* systemd) { cases.push_back({what, trigger, words, cron, refusal, systemd}); };
  TTaskTrigger t = Trigger(TTriggerKind::Once, 4, 5);
  t.Date = "2027-01-02";
  add("once", t, "once on 2027-01-02 at 04:05", nullptr, "once on a date", "2027-01-02 04:05:00");
  add("every day", Trigger(TTriggerKind::Daily), "every day at 02:00", "0 2 * * *", "", "*-*-* 02:00:00");
  t = Trigger(TTriggerKind::Daily, 23, 59);
  t.Interval = 3;
  add("every 3 days", t, "every 3 days at 23:59", nullptr, "every 3 days", "*-*-* 23:59:00");
  t = Trigger(TTriggerKind::Weekly, 6, 30);
  // Bit n stands for weekday n counted from Sunday as 0, which matches cron's numbering: 2 is bit
  // 1, Monday, and 32 is bit 5, Friday, hence "1,5".
  t.Weekdays = 2 | 32;  // Monday, Friday
  add("weekly", t, "every week on Monday, Friday at 06:30", "30 6 * * 1,5", "", "Mon,Fri *-*-* 06:30:00");
  t.Weekdays = 1 | 64;  // Sunday, Saturday
  t.Interval = 2;
  add("every 2 weeks", t, "every 2 weeks on Sunday, Saturday at 06:30", nullptr, "every 2 weeks",
      "Sun,Sat *-*-* 06:30:00");
  t = Trigger(TTriggerKind::MonthlyOnDays);
  // Bit n-1 stands for day n of the month: 1<<14 is day 15 and 1<<30 is day 31; the systemd form
  // zero-pads single digits, so day 1 becomes "01".
  t.Days = 1u | (1u << 14) | (1u << 30);  // 1, 15, 31
  add("monthly on days", t, "on day 1, 15, 31 of every month at 02:00", "0 2 1,15,31 * *", "",
      "*-*-01,15,31 02:00:00");
  // Bit 0 is January and bit 6 is July; cron writes them as "1,7" and systemd as "01,07".
  t.Months = 1u | (1u << 6);  // January, July
  add("monthly on days in months", t, "on day 1, 15, 31 of January, July at 02:00", "0 2 1,15,31 1,7 *", "",
      "*-01,07-01,15,31 02:00:00");
  t = Trigger(TTriggerKind::MonthlyOnWeekday, 23, 0);
  // Cron has no nth-weekday field, but systemd narrows the weekday to days 7(n-1)+1 through 7n.
  // For n=2 that gives days 8..14, and for n=4 it gives 22..28.
  t.WeekOfMonth = 2;
  t.Weekdays = 4;  // Tuesday
  add("second Tuesday", t, "on the second Tuesday of every month at 23:00", nullptr, "nth weekday",
      "Tue *-*-08..14 23:00:00");
  t.WeekOfMonth = 4;
  add("fourth Tuesday", t, "on the fourth Tuesday of every month at 23:00", nullptr, "nth weekday",
      "Tue *-*-22..28 23:00:00");
  // The last week cannot be a fixed range, since months differ in length; "~07/1" counts back from
  // the month's end and takes its last seven days.
  t.WeekOfMonth = kLastWeek;
  t.Weekdays = 1;  // Sunday
  t.Months = 1u | (1u << 6);
  add("last Sunday", t, "on the last Sunday of January, July at 23:00", nullptr, "nth weekday",
      "Sun *-01,07~07/1 23:00:00");
  // Start-up maps to cron's @reboot, and logon has no cron form; both have no OnCalendar value, as
  // systemd starts them by other means (see the unit-file test).
  add("start-up", Trigger(TTriggerKind::AtStartup), "at start-up", "@reboot", "", "");
  add("logon", Trigger(TTriggerKind::AtLogon), "at logon", nullptr, "at logon", "");
  return cases;
}

// For every case, the description and the systemd calendar must match, and systemd must accept it.
// Cron must either give its five fields or refuse with a message that names cron, the reason and
// the systemd backend as the way out.
TEST(TaskSchedulerTest, EachTriggerInWordsInCronAndInSystemd) {
  for (const TriggerCase& c : TriggerCases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DescribeTrigger(c.trigger), c.words);
    EXPECT_EQ(SystemdCalendar(c.trigger), c.systemd);
    EXPECT_NO_THROW(TSystemdTaskScheduler().CheckTrigger(c.trigger));
    if (c.cron != nullptr) {
      EXPECT_EQ(CronSchedule(c.trigger), c.cron);
      continue;
    }
    // A try/catch is used rather than EXPECT_THROW so that the message text can be inspected;
    // ADD_FAILURE catches a trigger that cron took without complaint.
    try {
      TCronTaskScheduler().CheckTrigger(c.trigger);
      ADD_FAILURE() << "cron took a trigger it cannot run";
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr("cron cannot run a task"));
      EXPECT_THAT(error.what(), HasSubstr(c.cronRefusal));
      EXPECT_THAT(error.what(), HasSubstr("backend=systemd"));
    }
  }
}

TEST(TaskSchedulerTest, TaskNamesThatCouldEscapeAFileNameOrACommentAreRefused) {
  // These names show that letters, digits, '-', '.' and '_' pass, including inside a name and as a
  // single character.
  for (const char* good : {"nightly", "orders-2.daily_run", "A", "x.y"}) {
    EXPECT_NO_THROW(CheckTaskName(good)) << good;
  }
  const std::string longName(65, 'a');
  // Refused: empty, whitespace, path separators, a leading dot, a newline, shell metacharacters,
  // '%', non-ASCII, and a name of 65 characters.
  for (const std::string bad : {"", "a b", "../x", "a/b", ".hidden", "a\nb", "a;rm", "x'y", "$(id)", "n%", "é",
                                longName.c_str()}) {
    EXPECT_THROW(CheckTaskName(bad), std::invalid_argument) << bad;
  }
  TScheduledTask task;
  // Left unchecked, the newline would end the marker comment and add a crontab line that runs
  // every minute. CronEntry and SystemdServiceUnit must refuse it themselves, not rely on a prior
  // CheckTaskName call.
  task.Name = "a\n* * * * * evil";
  task.Command = "/x.sh";
  EXPECT_THROW(CronEntry(task), std::invalid_argument);
  EXPECT_THROW(SystemdServiceUnit(task), std::invalid_argument);
}

TScheduledTask Task(const std::string& name, const std::string& command, TTaskTrigger trigger) {
  TScheduledTask task;
  task.Name = name;
  task.Command = command;
  task.Trigger = trigger;
  return task;
}

TEST(TaskSchedulerTest, CrontabKeepsForeignLinesAndOwnsOnlyItsMarkedEntries) {
  TempDir dir;
  // The fake crontab program keeps its table in fake.table, so the test can seed and read the
  // table directly.
  const FakeCrontab fake = WriteFakeCrontab(dir);
  TCronTaskScheduler cron(fake.program);
  // No crontab yet: nothing listed, and the first task makes one.
  EXPECT_TRUE(cron.List().empty());
  const std::string foreign = "MAILTO=ops@example.com\n# backups\n15 3 * * * /usr/local/bin/backup --all\n";
  WriteBytes(fake.table, foreign);
  // The quote and '%' in the command exercise quoting. Cron turns an unescaped '%' into a newline,
  // so it is written as "\%", and the quote is closed, escaped and reopened as '\''.
  cron.Create(Task("nightly", "/srv/q/night's run%.sh", Trigger(TTriggerKind::Daily)), false);
  TTaskTrigger weekly = Trigger(TTriggerKind::Weekly, 6, 30);
  weekly.Weekdays = 2;
  cron.Create(Task("weekly", "/srv/q/weekly.sh", weekly), false);
  // Foreign lines stay byte for byte. Each task is appended as a "# quarrow:<name> <description>"
  // marker followed by its entry.
  EXPECT_EQ(ReadBytes(fake.table), foreign +
                                       "# quarrow:nightly every day at 02:00\n"
                                       "0 2 * * * '/srv/q/night'\\''s run\\%.sh'\n"
                                       "# quarrow:weekly every week on Monday at 06:30\n"
                                       "30 6 * * 1 '/srv/q/weekly.sh'\n");

  // List returns only marked entries, in table order, with the command unquoted and Schedule taken
  // from the marker's description.
  const std::vector<TScheduledTask> tasks = cron.List();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].Name, "nightly");
  EXPECT_EQ(tasks[0].Command, "/srv/q/night's run%.sh");
  EXPECT_EQ(tasks[0].Schedule, "every day at 02:00");
  EXPECT_EQ(tasks[1].Command, "/srv/q/weekly.sh");

  // A second task of a name is refused unless it replaces the first, in its place.
  EXPECT_THROW(cron.Create(Task("nightly", "/other.sh", Trigger(TTriggerKind::Daily)), false), std::runtime_error);
  // Replacing keeps the entry where the old one was, ahead of weekly, rather than moving it to the
  // end.
  cron.Create(Task("nightly", "/srv/q/n.sh", Trigger(TTriggerKind::Daily, 1, 5)), true);
  EXPECT_EQ(ReadBytes(fake.table), foreign +
                                       "# quarrow:nightly every day at 01:05\n"
                                       "5 1 * * * '/srv/q/n.sh'\n"
                                       "# quarrow:weekly every week on Monday at 06:30\n"
                                       "30 6 * * 1 '/srv/q/weekly.sh'\n");

  cron.Delete("nightly");
  EXPECT_EQ(ReadBytes(fake.table), foreign + "# quarrow:weekly every week on Monday at 06:30\n30 6 * * 1 '/srv/q/weekly.sh'\n");
  EXPECT_THROW(cron.Delete("nightly"), std::runtime_error);
  // A name that only starts like another is another task.
  EXPECT_FALSE(cron.Find("week"));
  cron.Delete("weekly");
  // Removing the last task leaves exactly the foreign text, with nothing added.
  EXPECT_EQ(ReadBytes(fake.table), foreign);
}

TEST(TaskSchedulerTest, CrontabThatCannotBeReadOrWrittenIsAnError) {
  TempDir dir;
  // The fake crontab fails the way a real one might, with its reason on stderr and exit status 1.
  WriteBytes(dir.File("crontab"), "#!/bin/sh\necho 'crontab: cannot open spool' >&2\nexit 1\n");
  ::chmod(dir.File("crontab").c_str(), 0755);
  TCronTaskScheduler cron(dir.File("crontab"));
  try {
    cron.List();
    ADD_FAILURE() << "a failing crontab -l listed nothing";
  } catch (const std::runtime_error& error) {
    // The runtime_error carries the program's stderr text.
    EXPECT_THAT(error.what(), HasSubstr("cannot open spool"));
  }
  // A crontab program that does not exist is also a runtime_error, not an empty list.
  EXPECT_THROW(TCronTaskScheduler(dir.File("missing")).List(), std::runtime_error);
}

TEST(TaskSchedulerTest, SystemdUnitFilesOfATask) {
  TTaskTrigger daily = Trigger(TTriggerKind::Daily);
  // systemd expands '$' and '%' in ExecStart, so they are doubled; the whole command is
  // double-quoted, with inner quotes backslash-escaped.
  EXPECT_EQ(SystemdServiceUnit(Task("nightly", "/srv/q/a \"b\" $HOME 100%.sh", daily)),
            "[Unit]\nDescription=Quarrow task nightly: every day at 02:00\n\n"
            "[Service]\nType=oneshot\nExecStart=\"/srv/q/a \\\"b\\\" $$HOME 100%%.sh\"\n");
  EXPECT_EQ(SystemdTimerUnit(Task("nightly", "/x.sh", daily)),
            "[Unit]\nDescription=Quarrow task nightly: every day at 02:00\n\n"
            "[Timer]\nOnCalendar=*-*-* 02:00:00\n\n[Install]\nWantedBy=timers.target\n");
  // Every N days and weeks: the timer fires each day, a condition lets every Nth through.
  daily.Interval = 3;
  // The condition counts whole days from noon of Date to noon today and runs only when the count
  // mod Interval is 0. For example, on 2026-12-04 the count is 3 and 3 % 3 = 0, so the task runs;
  // on 2026-12-02 it is skipped. Taking noon keeps a 23- or 25-hour day from changing the
  // quotient.
  daily.Date = "2026-12-01";
  EXPECT_THAT(SystemdServiceUnit(Task("n", "/x.sh", daily)),
              HasSubstr("ExecCondition=/bin/sh -c 'test $$(( ($$(date +%%s -d 12:00) - $$(date +%%s -d \"2026-12-01 "
                        "12:00\")) / 86400 / 1 %% 3 )) -eq 0'\n"));
  TTaskTrigger weekly = Trigger(TTriggerKind::Weekly);
  weekly.Weekdays = 2;
  weekly.Interval = 2;
  // 2026-12-16 is a Wednesday, so counting starts three days earlier at Sunday 2026-12-13, and the
  // divisor becomes 7.
  weekly.Date = "2026-12-16";  // a Wednesday: weeks count from the Sunday before
  EXPECT_THAT(SystemdServiceUnit(Task("w", "/x.sh", weekly)), HasSubstr("\"2026-12-13 12:00\")) / 86400 / 7 %% 2 ))"));
  // A start-up task gets a timer that fires one minute after boot instead of a calendar time.
  EXPECT_THAT(SystemdTimerUnit(Task("boot", "/x.sh", Trigger(TTriggerKind::AtStartup))), HasSubstr("[Timer]\nOnBootSec=1min\n"));
  // At logon: no timer; the service is wanted by the user's default target.
  EXPECT_EQ(SystemdTimerUnit(Task("logon", "/x.sh", Trigger(TTriggerKind::AtLogon))), "");
  EXPECT_THAT(SystemdServiceUnit(Task("logon", "/x.sh", Trigger(TTriggerKind::AtLogon))),
              HasSubstr("\n[Install]\nWantedBy=default.target\n"));
}

// The unit files as systemd itself reads them, where systemd-analyze works here.
TEST(TaskSchedulerTest, SystemdAcceptsTheUnitFilesOfEveryTrigger) {
  // The test needs systemd-analyze installed.
  if (!ProgramExists("systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
  TempDir dir;
  const std::string script = dir.File("job.sh");
  WriteBytes(script, "#!/bin/sh\nexit 0\n");
  ::chmod(script.c_str(), 0755);
  std::vector<std::string> argv = {"systemd-analyze", "verify", "--user"};
  int n = 0;
  for (TriggerCase c : TriggerCases()) {
    // Interval conditions are built from Date, so cases without one get a fixed date.
    if (c.trigger.Date.empty()) c.trigger.Date = "2026-12-01";
    // Names t1, t2 and so on keep each case's unit files apart in the one folder.
    const TScheduledTask task = Task("t" + std::to_string(++n), script, c.trigger);
    WriteBytes(dir.File("quarrow-" + task.Name + ".service"), SystemdServiceUnit(task));
    argv.push_back(dir.File("quarrow-" + task.Name + ".service"));
    if (const std::string timer = SystemdTimerUnit(task); !timer.empty()) {
      WriteBytes(dir.File("quarrow-" + task.Name + ".timer"), timer);
      argv.push_back(dir.File("quarrow-" + task.Name + ".timer"));
    }
  }
  // t2 is the plain daily case; if verifying even that fails with "Failed to initialize manager",
  // systemd cannot run here and the test is skipped rather than failed.
  const ProgramResult probe = RunProgram({"systemd-analyze", "verify", "--user", dir.File("quarrow-t2.service")});
  if (probe.exitStatus != 0 && probe.errors.find("Failed to initialize manager") != std::string::npos) {
    GTEST_SKIP() << "systemd-analyze cannot verify here: " << probe.errors;
  }
  const ProgramResult result = RunProgram(argv);
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  // Settings systemd ignores are only warned about.
  EXPECT_EQ(result.errors, "");
}

TEST(TaskSchedulerTest, SystemdBackendWritesEnablesListsAndRemovesItsUnits) {
  TempDir dir;
  // The fake systemctl records each call's arguments, one line per call, in fake.calls.
  const FakeSystemctl fake = WriteFakeSystemctl(dir);
  const std::string units = dir.File("units");
  TSystemdTaskScheduler systemd(units, fake.program);
  EXPECT_TRUE(systemd.List().empty());
  systemd.Create(Task("nightly", "/srv/q/nightly.sh", Trigger(TTriggerKind::Daily)), false);
  systemd.Create(Task("boot", "/srv/q/boot.sh", Trigger(TTriggerKind::AtStartup)), false);
  systemd.Create(Task("logon", "/srv/q/logon.sh", Trigger(TTriggerKind::AtLogon)), false);
  EXPECT_TRUE(FileExists(units + "/quarrow-nightly.timer"));
  EXPECT_FALSE(FileExists(units + "/quarrow-logon.timer"));
  // A start-up timer started now would run the task at once; so would a logon service.
  EXPECT_EQ(ReadBytes(fake.calls),
            "--user daemon-reload\n--user enable --now quarrow-nightly.timer\n"
            "--user daemon-reload\n--user enable quarrow-boot.timer\n"
            "--user daemon-reload\n--user enable quarrow-logon.service\n");
  // Creating a second task of the same name without replace throws, as it does for cron.
  EXPECT_THROW(systemd.Create(Task("nightly", "/x.sh", Trigger(TTriggerKind::Daily)), false), std::runtime_error);

  const std::vector<TScheduledTask> tasks = systemd.List();
  ASSERT_EQ(tasks.size(), 3u);
  // nightly is listed third here, after boot and logon. NextRun, LastRun and Status come from what
  // the fake systemctl reports.
  EXPECT_EQ(tasks[2].Name, "nightly");
  EXPECT_EQ(tasks[2].Command, "/srv/q/nightly.sh");
  EXPECT_EQ(tasks[2].Schedule, "every day at 02:00");
  EXPECT_EQ(tasks[2].NextRun, "Tue 2026-12-15 02:00:00 UTC");
  EXPECT_EQ(tasks[2].LastRun, "Never");
  EXPECT_EQ(tasks[2].Status, "success");  // exit status 0 is told as no status

  // The call log is emptied so that only Delete's calls are compared.
  WriteBytes(fake.calls, "");
  systemd.Delete("nightly");
  // The timer is disabled and stopped before the reload, and then both unit files are gone.
  EXPECT_EQ(ReadBytes(fake.calls), "--user disable --now quarrow-nightly.timer\n--user daemon-reload\n");
  EXPECT_FALSE(FileExists(units + "/quarrow-nightly.service"));
  EXPECT_FALSE(FileExists(units + "/quarrow-nightly.timer"));
  EXPECT_THROW(systemd.Delete("nightly"), std::runtime_error);
}

TEST(TaskSchedulerTest, SystemdTaskIsNotLeftHalfMadeWhenSystemctlRefusesIt) {
  TempDir dir;
  // This systemctl refuses every call, as one that cannot reach the user's bus would.
  WriteBytes(dir.File("systemctl"), "#!/bin/sh\necho 'Failed to connect to bus' >&2\nexit 1\n");
  ::chmod(dir.File("systemctl").c_str(), 0755);
  TSystemdTaskScheduler systemd(dir.File("units"), dir.File("systemctl"));
  try {
    systemd.Create(Task("nightly", "/x.sh", Trigger(TTriggerKind::Daily)), false);
    ADD_FAILURE() << "created without systemd";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Failed to connect to bus"));
  }
  // A failed enable must remove the unit files that were just written.
  EXPECT_FALSE(FileExists(dir.File("units/quarrow-nightly.service")));
  EXPECT_FALSE(FileExists(dir.File("units/quarrow-nightly.timer")));
}

TEST(TaskSchedulerTest, SystemdIsChosenWhereAUserSystemdRuns) {
  TempDir dir;
  struct Case {
    // The auto choice goes to cron only when the state is "offline" and no private socket exists
    // under XDG_RUNTIME_DIR/systemd; "running", "degraded" or the socket alone each pick systemd.
    const char* state;  // what is-system-running says
    bool privateSocket;
    const char* chosen;
  };
  for (const Case& c : {Case{"offline", false, "cron"}, Case{"running", false, "systemd"},
                        Case{"degraded", false, "systemd"}, Case{"offline", true, "systemd"}}) {
    SCOPED_TRACE(std::string(c.state) + (c.privateSocket ? " with socket" : ""));
    TempDir runtime;
    if (c.privateSocket) {
      CreateFolder(runtime.File("systemd"), 0700);
      WriteBytes(runtime.File("systemd/private"), "");
    }
    const FakeSystemctl fake = WriteFakeSystemctl(dir, c.state);
    // The environment points the scheduler at this case's fake systemctl and runtime folder only
    // while env lives.
    ScopedEnvironment env({{"QUARROW_SYSTEMCTL", fake.program}, {"XDG_RUNTIME_DIR", runtime.Path()}});
    EXPECT_EQ(NewTaskScheduler("")->BackendName(), c.chosen);
  }
  // An explicit backend name is used as given, without probing; an unknown name is an
  // invalid_argument.
  EXPECT_EQ(NewTaskScheduler("cron")->BackendName(), "cron");
  EXPECT_EQ(NewTaskScheduler("systemd")->BackendName(), "systemd");
  EXPECT_THROW(NewTaskScheduler("at"), std::invalid_argument);
}

}  // namespace
}  // namespace quarrow::test
