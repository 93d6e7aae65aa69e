// Seeing what happened: the summary at the end of every run (standard error, log, JSON), how much
// standard error says (-q, -v), and the run logs kept without logfile=.
#include <gmock/gmock.h>

#include <filesystem>

#include "support/CommandLineFixture.h"
#include "support/ScopedEnvironment.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One item's summary is checked in three places. A too-long name makes one row fail, which turns
// the result into Partly, the counts into 4 read, 3 written and 1 rejected, and the exit code into
// 1.
TEST_F(CommandLineTest, EveryRunEndsWithASummaryOnStandardErrorInTheLogAndAsJson) {
  struct Case {
    const char* name;
    const char* extraRow;  // a source row added before the run, or none
    int exitCode;
    std::string line;  // the item's line of the table
    std::vector<std::string> json;
  } cases[] = {
      {"success", nullptr, 0, "  people -> people       Success  appended     3        3         0",
       {"\"exit_status\": 0", "\"source\": \"people\", \"destination\": \"people\", \"result\": \"Success\", \"done\": "
                              "\"appended\", \"read\": 3, \"written\": 3, \"rejected\": 0",
        "\"bad_row_file\": null", "\"errors\": []"}},
      {"a rejected row", "(4, 'a name far too long for the column')", 1,
       "  people -> people       Partly  appended     4        3         1",
       {"\"exit_status\": 1", "\"read\": 4, \"written\": 3, \"rejected\": 1", "people_bad.csv\"}",
        "\"errors\": [\n    \""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the target first means each case writes from scratch. The extra source row stays in
    // the source for later cases.
    target->ExecSQL("delete from dbo.people");
    if (c.extraRow != nullptr) source->ExecSQL(std::string("insert into people values ") + c.extraRow);
    // Removing the old log means the checks read only this run's lines.
    std::remove(dir.File("run.log").c_str());
    ProcessResult r = Quarrow({"session=" + Session("people.uld", LogonSections()), "logfile=run.log", "result=run.json"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Summary: 1 table(s)\n  Source -> destination  Result"));
    EXPECT_THAT(r.err, HasSubstr("Done      Read  Written  Rejected  Seconds  Rows/s  Bad-row file\n"));
    EXPECT_THAT(r.err, HasSubstr(c.line));
    EXPECT_THAT(Log(), HasSubstr("[info]\tSummary: 1 table(s)\n"));
    // The same table line appears in the log, prefixed with "[info]" and a tab.
    EXPECT_THAT(Log(), HasSubstr("[info]\t" + c.line));
    const std::string json = ReadBytes(dir.File("run.json"));
    for (const std::string& part : c.json) EXPECT_THAT(json, HasSubstr(part));
  }
}

TEST_F(CommandLineTest, QuietShowsErrorsOnlyAndVerboseEveryLine) {
  target->ExecSQL("create table dbo.persons (id int, fullname nvarchar(20))");
  const std::string path = dir.File("persons.uld");
  // A warning (columns paired by position) and a summary to be shown or not.
  WriteBytes(path, "[Load]\r\nConvertType=TableToTable\r\nSourceTable=people\r\nDestSchema=dbo\r\nDestTable=persons\r\n"
                   "LoadType=Append\r\nErrorsToAllow=0\r\n" + LogonSections());
  struct Case {
    const char* flag;
    bool summary;
    bool warning;
    bool debug;
  } cases[] = {{"", true, true, false}, {"-q", false, false, false}, {"-v", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    std::vector<std::string> args = {"session=" + path, "logfile=run.log"};
    // An empty flag adds no argument, so that case runs with the defaults.
    if (*c.flag != '\0') args.push_back(c.flag);
    ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Summary: ") != std::string::npos, c.summary) << r.err;
    EXPECT_EQ(r.err.find("by position") != std::string::npos, c.warning) << r.err;
    EXPECT_EQ(r.err.find("[debug]\t") != std::string::npos, c.debug);
  }
}

TEST_F(CommandLineTest, WithoutLogfileEachRunLogsToANewFileAndTheLast30AreKept) {
  const std::string logs = dir.File("state/Quarrow/logs");
  std::filesystem::create_directories(logs);
  // 35 old logs, numbered 10 to 44 with two digits, so name order matches age. The non-log file
  // must not be counted or deleted.
  for (int i = 10; i < 45; ++i) WriteBytes(logs + "/run-20000101-0000" + std::to_string(i) + "-1.log", "old\n");
  WriteBytes(logs + "/notes.txt", "not a run log\n");
  // Pointing XDG_STATE_HOME into the temp folder makes the run write its log under
  // state/Quarrow/logs.
  test::ScopedEnvironment environment({{"XDG_STATE_HOME", dir.File("state")}});
  ProcessResult r = Quarrow({"session=" + Session("people.uld", LogonSections())});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // 35 old logs plus the new one make 36, trimmed to 30, so the six oldest (10 to 15) are removed.
  // "notes.txt" sorts first because "n" comes before "r".
  ASSERT_EQ(names.size(), 31u);  // 30 run logs and the other file
  EXPECT_EQ(names.front(), "notes.txt");
  EXPECT_EQ(names[1], "run-20000101-000016-1.log");  // the six oldest are gone
  const std::string newest = names.back();
  EXPECT_THAT(newest, Not(HasSubstr("20000101")));
  EXPECT_THAT(ReadBytes(logs + "/" + newest), HasSubstr("] End Convert\n"));
}

}  // namespace
}  // namespace quarrow::test
