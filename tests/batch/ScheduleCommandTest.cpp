// "quarrow schedule": a session scheduled nightly through the crontab, run now and deleted, with
// the rows landing in the TDS test server; every refused key exits 2 before anything is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"
#include "support/CommandLineFixture.h"
#include "support/FakeSchedulerPrograms.h"
#include "support/ScopedEnvironment.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds on CommandLineTest, whose dir, Session, LogonSections, Quarrow and TargetCount the tests
// use.
class ScheduleCommandTest : public CommandLineTest {
 protected:
  // crontab is declared before env, so it is already built when env sets QUARROW_CRONTAB to the
  // fake program. Every Quarrow call then edits crontab.table instead of a real crontab.
  ScheduleCommandTest() : crontab(WriteFakeCrontab(dir)), env({{"QUARROW_CRONTAB", crontab.program}}) {}
  // Gives "" while the fake crontab table does not exist.
  std::string Crontab() const { return TryReadFileBytes(crontab.table).value_or(""); }
  // The default path of a task's script, used when no out= is given.
  static std::string ScriptOf(const std::string& name) { return DataHomeFolder() + "/Quarrow/scripts/" + name + ".sh"; }

  FakeCrontab crontab;
  ScopedEnvironment env;
};

TEST_F(ScheduleCommandTest, SessionScheduledNightlyRunsNowAndIsDeleted) {
  // The existing MAILTO line shows that add and delete leave other people's lines alone.
  WriteBytes(crontab.table, "MAILTO=ops\n");
  const std::string session = Session("people.uld", LogonSections());
  ProcessResult r = Quarrow({"schedule", "add", "name=nightly", "session=people.uld", "at=02:00", "every=day", "backend=cron"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string script = ScriptOf("nightly");
  EXPECT_THAT(r.out, HasSubstr("Task nightly scheduled (cron): every day at 02:00, runs " + script));
  // A marker comment comes first, then the cron entry. at=02:00 turns into minute 0, hour 2, and
  // every=day into "* * *". The script path is single-quoted.
  EXPECT_EQ(Crontab(), "MAILTO=ops\n# quarrow:nightly every day at 02:00\n0 2 * * * '" + script + "'\n");
  // The script passes the session as an absolute path, and the log file defaults to people.log
  // beside the session.
  EXPECT_THAT(ReadBytes(script), HasSubstr("'session=" + session + "' 'logfile=" + dir.File("people.log") + "'"));
  // add only schedules the task; no rows are loaded yet.
  EXPECT_EQ(TargetCount(), "0");

  r = Quarrow({"schedule", "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("nightly  cron     every day at 02:00"));

  // run starts the task at once, which loads the three rows.
  r = Quarrow({"schedule", "run", "name=nightly"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TargetCount(), "3");
  EXPECT_THAT(ReadBytes(dir.File("people.log")), HasSubstr("] End Convert"));

  // delete removes both cron lines and the default script, and keeps MAILTO.
  r = Quarrow({"schedule", "delete", "name=nightly"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Crontab(), "MAILTO=ops\n");
  EXPECT_FALSE(FileExists(script));
  // A deleted task can no longer be run: exit status 1.
  r = Quarrow({"schedule", "run", "name=nightly"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("schedule run: no task named nightly"));
}

TEST_F(ScheduleCommandTest, RunPassesOnTheExitStatusOfTheTask) {
  // The destination table is missing: the run fails, and so does "schedule run".
  Session("lost.uld", LogonSections());
  // Points the saved session at a table that does not exist, so the task's run fails.
  WriteBytes(dir.File("lost.uld"), ReplaceAll(ReadBytes(dir.File("lost.uld")), "DestTable=people", "DestTable=nowhere"));
  // every=startup turns into @reboot. out= and logfile= are relative and come out as paths in dir.
  ProcessResult r = Quarrow({"schedule", "add", "name=lost", "session=lost.uld", "every=startup", "backend=cron",
                             "out=lost.sh", "logfile=lost-run.log"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(Crontab(), HasSubstr("@reboot '" + dir.File("lost.sh") + "'\n"));
  r = Quarrow({"schedule", "run", "name=lost"});
  // The task's failure status 1 comes back through "schedule run".
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(ReadBytes(dir.File("lost-run.log")), HasSubstr("nowhere"));
  // A script out= named is the user's: deleting the task keeps it.
  EXPECT_EQ(Quarrow({"schedule", "delete", "name=lost"}).exitCode, 0);
  EXPECT_TRUE(FileExists(dir.File("lost.sh")));
}

TEST_F(ScheduleCommandTest, ATaskNameIsTakenOnceUnlessReplaced) {
  Session("people.uld", LogonSections());
  // Index 5 is "at=01:00", which the second add replaces.
  const std::vector<std::string> add = {"schedule", "add", "name=n", "session=people.uld", "every=day", "at=01:00", "backend=cron"};
  ASSERT_EQ(Quarrow(add).exitCode, 0);
  ProcessResult r = Quarrow(add);
  // A duplicate name gives status 1, not 2, because every key is valid.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("a task named n already exists in cron; give replace=yes to replace it"));
  std::vector<std::string> again = add;
  // 03:15 turns into "15 3 * * *", and the old "0 1" entry must be gone.
  again[5] = "at=03:15";
  again.push_back("replace=yes");
  EXPECT_EQ(Quarrow(again).exitCode, 0);
  EXPECT_THAT(Crontab(), HasSubstr("\n15 3 * * * "));
  EXPECT_THAT(Crontab(), Not(HasSubstr("0 1 * * *")));
}

TEST_F(ScheduleCommandTest, RefusedKeysWriteNothing) {
  Session("people.uld", LogonSections());
  // Someone else's line that every refused case must leave exactly as it is.
  WriteBytes(crontab.table, "# theirs\n");
  struct Case {
    std::vector<std::string> args;  // after "schedule"
    int exitCode;
    const char* message;
  };
  // Keys refused while they are read exit with 2. Session or workspace files that are missing and
  // unknown task names exit with 1.
  const std::vector<Case> cases = {
      {{}, 2, "give add, list, run or delete after \"schedule\""},
      {{"remove", "name=n"}, 2, "give add, list, run or delete"},
      {{"add", "session=people.uld", "every=day", "at=02:00"}, 2, "give name=NAME"},
      {{"add", "name=a/n", "session=people.uld", "every=day", "at=02:00"}, 2, "task name a/n may hold letters"},
      {{"add", "name=.n", "session=people.uld", "every=day", "at=02:00"}, 2, "task name .n starts with \".\""},
      {{"add", "name=n", "every=day", "at=02:00"}, 2, "give either session=FILE or workspace=FILE"},
      {{"add", "name=n", "session=people.uld", "workspace=w.txt", "every=day", "at=02:00"}, 2, "give either session="},
      {{"add", "name=n", "session=people.uld", "at=02:00"}, 2, "give every=WHEN"},
      {{"add", "name=n", "session=people.uld", "every=hour", "at=02:00"}, 2, "every=hour: give once, day, week"},
      {{"add", "name=n", "session=people.uld", "every=day"}, 2, "give at=HH:MM"},
      {{"add", "name=n", "session=people.uld", "every=day", "at=24:00"}, 2, "at=24:00: give the time of day as HH:MM"},
      {{"add", "name=n", "session=people.uld", "every=day", "at=2pm"}, 2, "at=2pm: give the time of day"},
      {{"add", "name=n", "session=people.uld", "every=day", "at=02:00", "weekdays=mon"}, 2,
       "weekdays= does not go with every=day"},
      {{"add", "name=n", "session=people.uld", "every=day", "at=02:00", "interval=0"}, 2, "interval=0: give the days"},
      {{"add", "name=n", "session=people.uld", "every=week", "at=02:00"}, 2, "give weekdays=LIST"},
      {{"add", "name=n", "session=people.uld", "every=week", "at=02:00", "weekdays=mon,funday"}, 2,
       "weekdays=mon,funday: give weekday names"},
      {{"add", "name=n", "session=people.uld", "every=week", "at=02:00", "weekdays=mon", "interval=53"}, 2, "1 to 52"},
      {{"add", "name=n", "session=people.uld", "every=month", "at=02:00"}, 2, "give either days=LIST (days of the month, 1,15) or week=WHICH"},
      {{"add", "name=n", "session=people.uld", "every=month", "at=02:00", "days=0"}, 2, "days=0: give days of the month"},
      {{"add", "name=n", "session=people.uld", "every=month", "at=02:00", "week=fifth", "weekdays=mon"}, 2,
       "week=fifth: give first, second, third, fourth or last"},
      {{"add", "name=n", "session=people.uld", "every=month", "at=02:00", "days=1", "months=smarch"}, 2,
       "months=smarch: give month names"},
      {{"add", "name=n", "session=people.uld", "every=once", "at=02:00"}, 2, "give date=YYYY-MM-DD"},
      {{"add", "name=n", "session=people.uld", "every=once", "at=02:00", "date=2027-02-30"}, 2, "date=2027-02-30: give a date"},
      {{"add", "name=n", "session=people.uld", "every=once", "at=02:00", "date=2020-01-01"}, 2, "that time has passed"},
      {{"add", "name=n", "session=people.uld", "every=startup", "at=02:00"}, 2, "at= does not go with every=startup"},
      {{"add", "name=n", "session=people.uld", "every=day", "at=02:00", "backend=at"}, 2, "backend=at: give cron or systemd"},
      {{"add", "name=n", "session=people.uld", "every=day", "at=02:00", "replace=maybe"}, 2, "replace=maybe: give yes or no"},
      {{"add", "name=n", "session=people.uld", "every=logon", "backend=cron"}, 2, "cron cannot run a task at logon"},
      {{"add", "name=n", "session=people.uld", "every=day", "interval=2", "at=02:00", "backend=cron"}, 2,
       "cron cannot run a task every 2 days"},
      {{"add", "name=n", "session=people.uld", "evrey=day", "at=02:00"}, 2, "unknown key evrey=; did you mean every=?"},
      {{"add", "name=n", "session=gone.uld", "every=day", "at=02:00", "backend=cron"}, 1, "session file not found: "},
      {{"add", "name=n", "workspace=gone.txt", "every=day", "at=02:00", "backend=cron"}, 1, "workspace file not found: "},
      {{"run", "name=nothing"}, 1, "schedule run: no task named nothing"},
      {{"delete", "name=nothing", "backend=cron"}, 1, "schedule delete: no task named nothing in cron"},
  };
  // Each case's arguments follow "schedule". SCOPED_TRACE names the command line of any case that
  // fails.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"schedule"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(JoinStrings(args, " "));
    const ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // Nothing is written: the crontab is unchanged and task n has no default script.
    EXPECT_EQ(Crontab(), "# theirs\n");
    EXPECT_FALSE(FileExists(ScriptOf("n")));
  }
}

TEST_F(ScheduleCommandTest, WorkspaceIsScheduledAsItsOwnScript) {
  Session("people.uld", LogonSections());
  // The workspace lists session paths, one per line.
  WriteBytes(dir.File("all.txt"), dir.File("people.uld") + "\n");
  ProcessResult r = Quarrow({"schedule", "add", "name=all", "workspace=all.txt", "every=month", "days=1,15",
                             "months=jan,jul", "at=05:00", "backend=cron"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // days=1,15 and months=jan,jul with at=05:00 turn into "0 5 1,15 1,7 *".
  EXPECT_THAT(Crontab(), HasSubstr("# quarrow:all on day 1, 15 of January, July at 05:00\n0 5 1,15 1,7 * '"));
  // The script passes the workspace, and the log goes to all.log beside the workspace.
  EXPECT_THAT(ReadBytes(ScriptOf("all")), HasSubstr("'workspace=" + dir.File("all.txt") + "' 'logfile=" + dir.File("all.log") + "'"));
  // Logon keys would have to go into every listed session: refused.
  r = Quarrow({"schedule", "add", "name=all2", "workspace=all.txt", "every=day", "at=05:00", "mssql_server=x"});
  // Status 2: logon keys are refused for a workspace.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("give no logon keys"));
}

TEST_F(ScheduleCommandTest, LogonKeysGoIntoTheSessionNotIntoTheScript) {
  // The session is written without logon sections; the logon keys given to add supply them.
  Session("people.uld");
  std::vector<std::string> args = {"schedule", "add", "name=keys", "session=people.uld", "every=day", "at=02:00", "backend=cron"};
  for (const std::string& key : LogonKeys()) args.push_back(key);
  ProcessResult r = Quarrow(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The password stays out of the script, and the logon sections go into the session file instead.
  EXPECT_THAT(ReadBytes(ScriptOf("keys")), Not(HasSubstr(TdsTestServer::kPassword)));
  EXPECT_THAT(ReadBytes(dir.File("people.uld")), HasSubstr("[TargetDB]"));
  // The run of the task then loads through the session's own logon sections.
  EXPECT_EQ(Quarrow({"schedule", "run", "name=keys", "backend=cron"}).exitCode, 0);
  EXPECT_EQ(TargetCount(), "3");
}

TEST_F(ScheduleCommandTest, SystemdTaskThroughItsUnitFiles) {
  Session("people.uld", LogonSections());
  // A fake systemctl stands in through QUARROW_SYSTEMCTL, on top of the fixture's environment.
  const FakeSystemctl systemctl = WriteFakeSystemctl(dir);
  ScopedEnvironment more({{"QUARROW_SYSTEMCTL", systemctl.program}});
  ProcessResult r = Quarrow({"schedule", "add", "name=fortnight", "session=people.uld", "every=week", "interval=2",
                             "weekdays=sat", "at=22:30", "backend=systemd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The user's unit folder under the config home, where the timer and service units are written.
  const std::string units = ConfigHomeFolder() + "/systemd/user/";
  // every=week with weekdays=sat and at=22:30 turns into this OnCalendar line.
  EXPECT_THAT(ReadBytes(units + "quarrow-fortnight.timer"), HasSubstr("OnCalendar=Sat *-*-* 22:30:00\n"));
  // The service runs the default script, its path double-quoted.
  EXPECT_THAT(ReadBytes(units + "quarrow-fortnight.service"), HasSubstr("ExecStart=\"" + ScriptOf("fortnight") + "\"\n"));
  r = Quarrow({"schedule", "list"});
  // The listing holds the name, the backend and the schedule, followed by the next-run and
  // last-run columns.
  EXPECT_THAT(r.out, HasSubstr("fortnight  systemd  every 2 weeks on Saturday at 22:30  Tue 2026-12-15 02:00:00 UTC  Never"));
  EXPECT_EQ(Quarrow({"schedule", "run", "name=fortnight"}).exitCode, 0);
  EXPECT_EQ(TargetCount(), "3");
  EXPECT_EQ(Quarrow({"schedule", "delete", "name=fortnight"}).exitCode, 0);
  // delete removes the task's timer unit.
  EXPECT_FALSE(FileExists(units + "quarrow-fortnight.timer"));
}

}  // namespace
}  // namespace quarrow::test
