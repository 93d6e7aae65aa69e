// Shell scripts for unattended runs: names proposed for a session, validation, the logons stored
// in the session file, and a script whose paths cannot change what runs.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "base/UMyIniFile.h"
#include "batch/UBatchOptions.h"
#include "batch/UTerminalProgress.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/USqliteDBLogonOption.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "support/TempDir.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

TEST(BatchFileTest, NamesProposedForASession) {
  EXPECT_EQ(BatchFileNamesForSession("/s/a.uld").LogFile, "/s/a.log");
  EXPECT_EQ(BatchFileNamesForSession("/s/a.uld").BatchFile, "/s/a.sh");
  // Only the last extension is swapped: the dot in the folder name and the inner .v2 stay, and the
  // blank is kept.
  EXPECT_EQ(BatchFileNamesForSession("/s.d/daily run.v2.ula").BatchFile, "/s.d/daily run.v2.sh");
}

TEST(BatchFileTest, PasswordsAreHiddenInShownLogonTexts) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Covers the name="value" form and the shell-quoted 'key=value' form; in the third case the
  // value holds a quote closed and reopened the shell way, and the whole value must be masked so
  // the following key is left intact.
  const Case cases[] = {
      {"server=\"db\" password=\"s3cret\" port=\"1\"", "server=\"db\" password=\"******\" port=\"1\""},
      {" 'mssql_server=db' 'mssql_password=s3cret' 'mssql_port=1'",
       " 'mssql_server=db' 'mssql_password=******' 'mssql_port=1'"},
      {" 'mssql_password=it'\\''s mine' 'mssql_port=1'", " 'mssql_password=******' 'mssql_port=1'"},
      {"no secret here", "no secret here"},
  };
  for (const Case& c : cases) EXPECT_EQ(HidePassword(c.text), c.shown);
}

TEST(BatchFileTest, ValidationNamesTheMissingFile) {
  TBatchOptions options;
  options.SessionFile = "a.uld";
  options.BatchFile = "a.sh";
  EXPECT_FALSE(options.Validate());
  EXPECT_EQ(options.Error, "Please enter log file name.");
  options.LogFile = "a.log";
  EXPECT_TRUE(options.Validate());
  options.SessionFile.clear();
  EXPECT_FALSE(options.Validate());
  EXPECT_EQ(options.Error, "Please enter sessoin file name.");
}

TEST(BatchFileTest, ScriptRunsExactlyTheProgramWithItsFilesWhateverTheirNames) {
  TempDir dir;
  // A stand-in program that prints its arguments, one per line.
  std::string program = dir.File("echo args");
  WriteBytes(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
  ::chmod(program.c_str(), 0755);
  const std::string tricky = dir.File("it's $HOME `id`; \"x\" & y.uld");
  WriteBytes(tricky, "[Load]\nConvertType=TableToTable\n");

  TSqliteDBLogonOption source;
  source.Database = dir.File("shop.db");
  WriteBytes(source.Database, "");
  TLogonBatchOptions options;
  options.SourceOption = &source;
  options.ProgramPath = program;
  options.SessionFile = tricky;
  // The $1 in the log name would become the script's first argument if the script did not quote
  // it.
  options.LogFile = dir.File("run $1.log");
  options.BatchFile = dir.File("run.sh");
  ASSERT_TRUE(options.Validate()) << options.Error;
  options.CreateBatchFile();

  std::string script = ReadBytes(options.BatchFile);
  EXPECT_EQ(script.substr(0, 10), "#!/bin/sh\n");
  // Two newlines mean the shebang line plus a single command line.
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2);
  struct stat info {};
  ASSERT_EQ(::stat(options.BatchFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat(tricky.c_str(), &info), 0);
  // After CreateBatchFile the session file can be read and written by its owner only; the same
  // call writes the source logon into it, as the end of the test reads back.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::string out = dir.File("out.txt");
  // The program echoes its arguments, so the output must be exactly the session= and logfile=
  // arguments with their paths unchanged, and no logon key travels on the command line.
  int status = std::system((ShellQuote(options.BatchFile) + " > " + ShellQuote(out)).c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadBytes(out), "session=" + tricky + "\nlogfile=" + options.LogFile + "\n");

  // The [Load] section written before survives beside the added [SourceDB] logon.
  TMyIniFile ini(tricky);
  EXPECT_EQ(ini.ReadString("SourceDB", "Database", ""), source.Database);
  EXPECT_EQ(ini.ReadString("Load", "ConvertType", ""), "TableToTable");
}

}  // namespace
}  // namespace quarrow::test


namespace quarrow::test {
namespace {

TEST(TerminalProgressTest, LineShowsRowsRateAndRemainingTime) {
  // 1,234 of 5,000 is 24.68%, shown as 24; 1,234 rows in 2,000 ms is 617 rows/s; the 3,766 rows
  // left at that rate take about 6.1 s, shown as 00:00:06.
  EXPECT_EQ(ProgressLineText("orders", 1234, 5000, 2000),
            "orders: 1,234 of 5,000 rows (24%), 617 rows/s, elapsed 00:00:02, remaining 00:00:06");
  // An unknown total shows the rows alone, without percent or remaining time.
  EXPECT_EQ(ProgressLineText("q", 10, -1, 0), "q: 10 rows, elapsed 00:00:00");
  // Tables converted at once: one line for all of them.
  TParallelProgress atOnce;
  atOnce.Items = 7;
  atOnce.Finished = 2;
  atOnce.Running = 3;
  atOnce.Rows = 120000;
  atOnce.ElapsedMs = 3000;
  // The rate comes from the summed rows: 120,000 over 3,000 ms is 40,000 rows/s, while Items,
  // Finished and Running are printed as given.
  EXPECT_EQ(ItemsAtOnceLineText(atOnce), "2 of 7 tables done, 3 running: 120,000 rows, 40,000 rows/s, elapsed 00:00:03");
  // Naming the tables that are converting, each escaped as any name bound for the terminal.
  atOnce.RunningNames = {"orders", "customers", "bad\x1b[2J"};
  EXPECT_EQ(ItemsAtOnceLineText(atOnce), "2 of 7 tables done, 3 running (orders, customers, bad\\x1b[2J): 120,000 rows, "
                                         "40,000 rows/s, elapsed 00:00:03");
}

TEST(TerminalProgressTest, ANameCannotDriveTheTerminal) {
  EXPECT_EQ(ProgressLineText("a\x1b[2J\nb\r\xC2\x9B" "c\xC3\xBC", 1, -1, 0),
            "a\\x1b[2J\\x0ab\\x0d\\u009bc\xC3\xBC: 1 rows, elapsed 00:00:00");
}

}  // namespace
}  // namespace quarrow::test
