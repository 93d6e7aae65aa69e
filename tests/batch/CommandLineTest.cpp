// The quarrow binary run as a child process, as cron or a shell script runs it: logons from a
// session's sections or from keys, the three jobs, the log file, standard error and exit status.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "batch/UBatchOptions.h"
#include "batch/UCmdLineProcessor.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/USqliteDBLogonOption.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"
#include "support/QuarrowProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"
#include "support/CommandLineFixture.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(CommandLineTest, SessionWithLogonFromItsSections) {
  // LogonSections puts [SourceDB] and [TargetDB] sections in the session file, so no logon key is
  // given.
  std::string session = Session("people.uld", LogonSections());
  ProcessResult r = Quarrow({"session=" + session, "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(TargetCount(), "3");
  EXPECT_THAT(Log(), HasSubstr("] 3 records    Elapsed: "));
  EXPECT_THAT(Log(), HasSubstr("] End Convert"));
  // Nothing but the run's summary.
  EXPECT_EQ(r.err.rfind("Summary: 1 table(s)\n", 0), 0u) << r.err;
}

TEST_F(CommandLineTest, SessionWithLogonFromKeys) {
  std::string session = Session("people.uld");
  std::vector<std::string> args = LogonKeys();
  // Names are matched without regard to letter case and values are trimmed.
  args.push_back("SESSION= " + session + " ");
  args.push_back("LogFile=run.log");
  ProcessResult r = Quarrow(args);
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(TargetCount(), "3");

  // "auth" is taken as written: "Server" is not SQL Server authentication, so the logon fails.
  args = LogonKeys();
  // Index 5 of LogonKeys is the auth key; the failed logon loads nothing, so the count stays at
  // the 3 of the first run.
  args[5] = "auth=Server";
  args.push_back("session=" + session);
  args.push_back("logfile=run.log");
  r = Quarrow(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(TargetCount(), "3");
}

TEST_F(CommandLineTest, PlainLogonKeysServeTheTarget) {
  // Plain names are read where the prefixed ones are missing; "auth" is taken as written.
  ProcessResult r = Quarrow({"sqlite_database=" + dir.File("source.db"), "server=127.0.0.1",
                             "port=" + std::to_string(server.Port()), "username=sa",
                             std::string("mssql_password=") + TdsTestServer::kPassword, "auth=server",
                             "database=master", "session=" + Session("people.uld"), "logfile=run.log"});
  // The unprefixed server, port, username and database keys reach the target logon, which loads
  // the 3 rows.
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(TargetCount(), "3");
}

TEST_F(CommandLineTest, WorkspaceRunsEveryGoodSessionAndReportsTheOthers) {
  std::string good = Session("good.uld", LogonSections());
  // The list names a missing file, an empty line and the good session, with Windows line ends; the
  // empty line is read as a session of empty name, logged with two blanks as checked below.
  WriteBytes(dir.File("list.txt"), dir.File("missing.uld") + "\r\n\r\n" + good + "\r\n");
  ProcessResult r = Quarrow({"workspace=list.txt", "session=" + good, "logfile=run.log"});
  // Status 1 because entries failed, although the good session still ran and loaded its 3 rows.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(TargetCount(), "3");
  EXPECT_THAT(Log(), HasSubstr("session file: " + dir.File("missing.uld") + " not exists."));
  EXPECT_THAT(Log(), HasSubstr("session file:  not exists."));
  EXPECT_THAT(r.err, HasSubstr("session file not found: " + dir.File("missing.uld") + "\n"));
}

TEST_F(CommandLineTest, SqlJobsRunOnTheirSide) {
  WriteBytes(dir.File("target.sql"), "insert into dbo.people values (7, 'Gus')\r\nGO\r\n");
  WriteBytes(dir.File("source.sql"), "insert into people values (8, 'Hal');");
  std::vector<std::string> args = LogonKeys();
  args.push_back("dest_sql=target.sql");
  args.push_back("sql=source.sql");  // dest_sql comes first: only its script runs
  args.push_back("logfile=run.log");
  ProcessResult r = Quarrow(args);
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  // The target starts empty, so 1 is the row of target.sql alone.
  EXPECT_EQ(TargetCount(), "1");
  EXPECT_THAT(Log(), HasSubstr("start execute sql."));
  EXPECT_THAT(Log(), HasSubstr("end execute sql."));

  args = LogonKeys();
  args.push_back("sql=source.sql");
  // Without dest_sql the sql script runs against the source, checked there by reading row 8 back.
  r = Quarrow(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  TUniQuery q(source.get());
  q.SQL = "select name from people where id = 8";
  q.Open();
  EXPECT_EQ(q.AsString(0), "Hal");

  WriteBytes(dir.File("bad.sql"), "insert into dbo.nowhere values (1)");
  args = LogonKeys();
  args.push_back("dest_sql=bad.sql");
  args.push_back("logfile=run.log");
  // A script naming a missing table fails with status 1; the log records the exception and
  // standard error names the table.
  r = Quarrow(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(Log(), HasSubstr("exception: "));
  EXPECT_THAT(r.err, HasSubstr("nowhere"));
}

TEST_F(CommandLineTest, FailuresEndWithStatusOneAndAClearMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* logged;
  };
  std::string good = Session("people.uld", LogonSections());
  // DATA.ULD is a copy of a good session, so only its upper-case extension makes it invalid.
  WriteBytes(dir.File("DATA.ULD"), ReadBytes(good));
  std::string wrongPassword = Session("wrong.uld", LogonSections("not-the-password"));
  // Each case fails with status 1 and shows its message in the log and on standard error; the
  // full-disk case writes the SQL file to /dev/full, where every write fails for lack of space.
  const Case cases[] = {
      {"extension in capitals", [&] {
         auto a = LogonKeys();
         a.push_back("session=DATA.ULD");
         a.push_back("logfile=run.log");
         return a;
       }(), "invalid session file: DATA.ULD"},
      {"wrong password", {"session=" + wrongPassword, "logfile=run.log"}, "Can not via ini login database"},
      {"no number of tables", {"session=" + good, "logfile=run.log", "parallel=all"},
       "parallel=all: give a number of tables from 1 to 32"},
      {"zero tables", {"session=" + good, "logfile=run.log", "parallel=0"},
       "parallel=0: give a number of tables from 1 to 32"},
      {"SQL file on a full disk",
       {"session=" + Session("full.uld", "SaveToSqlFile=/dev/full\r\n" + LogonSections()), "logfile=run.log"},
       "No space left on device\r\nNo rows of this item are stored; records 1 to 3 are not stored."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing run.log before each run keeps earlier cases' messages out of this one's log check.
    std::remove(dir.File("run.log").c_str());
    ProcessResult r = Quarrow(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(Log(), HasSubstr(c.logged));
    // Standard error shows a message's line breaks as the terminal's.
    EXPECT_THAT(r.err, HasSubstr(ReplaceAll(c.logged, "\r\n", "\n")));
  }
  // No case loaded any row.
  EXPECT_EQ(TargetCount(), "0");
}

TEST_F(CommandLineTest, TablesOfATablesSessionConvertAtOnce) {
  source->ExecSQL("create table pets (id integer primary key, name text)");
  source->ExecSQL("insert into pets values (1, 'Rex'), (2, 'Tom')");
  std::string path = dir.File("all.ula");
  WriteBytes(path, "[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
                   "SourceSchema=main\r\nSelectedItems=people,pets\r\nDestSchema=dbo\r\n"
                   "TableMaps=-1;people;people|-1;pets;To Be Created\r\nLoadType=1\r\nErrorsToAllow=0\r\n" +
                       LogonSections());
  // parallel=2 lets people and pets convert at the same time; pets is created on the target and
  // receives its 2 rows while people gets 3.
  ProcessResult r = Quarrow({"session=" + path, "logfile=run.log", "parallel=2"});
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_THAT(Log(), HasSubstr("] Converting up to 2 tables at once\n"));
  EXPECT_THAT(Log(), HasSubstr("] Succeeded 2 tables\n"));
  EXPECT_EQ(TargetCount(), "3");
  TUniQuery q(target.get());
  q.SQL = "select count(*) from dbo.pets";
  q.Open();
  EXPECT_EQ(q.AsString(0), "2");
}

TEST_F(CommandLineTest, NoJobAndHelp) {
  ProcessResult r = Quarrow({"logfile=run.log"});
  // Without a job the status is 2; each of the three help spellings prints usage to standard
  // output and ends with 0.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("no job selected"));
  for (const char* help : {"--help", "-h", "/?"}) {
    r = Quarrow({help});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("session=FILE"));
  }
}

TEST_F(CommandLineTest, BadSourceFilesAreNamedAndNothingRuns) {
  // Five thousand repeated bytes are no database at all, while the truncated copy keeps only the
  // first 1000 bytes of a real one; SQLite names each fault and the message carries the file path.
  WriteBytes(dir.File("garbage.db"), std::string(5000, '\x5a'));
  std::string good = ReadBytes(dir.File("source.db"));
  WriteBytes(dir.File("truncated.db"), good.substr(0, 1000));
  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"garbage.db", "file is not a database"}, Case{"truncated.db", "malformed"}}) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = LogonKeys();
    // Index 0 of LogonKeys is the source database key.
    args[0] = "sqlite_database=" + dir.File(c.file);
    args.push_back("session=" + Session("people.uld"));
    args.push_back("logfile=run.log");
    ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, HasSubstr(dir.File(c.file)));
  }
  EXPECT_EQ(TargetCount(), "0");
}

TEST_F(CommandLineTest, ASourceLockedByAnotherWriterFailsAfterABoundedWait) {
  // An exclusive lock keeps readers out, as a writer committing a large change does.
  source->ExecSQL("BEGIN EXCLUSIVE");
  source->ExecSQL("insert into people values (99, 'holding the lock')");
  // The child runs while this connection holds the lock; it must give up with a locked error
  // instead of waiting, and the rollback afterwards discards row 99.
  ProcessResult r = Quarrow({"session=" + Session("people.uld", LogonSections()), "logfile=run.log"});
  source->ExecSQL("ROLLBACK");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("locked"));
  EXPECT_EQ(TargetCount(), "0");
}

TEST_F(CommandLineTest, AGeneratedScriptRunsTheSessionFromAnyDirectory) {
  TSqliteDBLogonOption sourceLogon;
  sourceLogon.Database = dir.File("source.db");
  TMsSqlDBLogonOption targetLogon;
  targetLogon.Server = "127.0.0.1";
  targetLogon.Port = std::to_string(server.Port());
  targetLogon.Authentication = std::string(kSqlServerAuthentication);
  targetLogon.Username = TdsTestServer::kUser;
  targetLogon.Password = TdsTestServer::kPassword;
  targetLogon.Database = "master";
  TLogonBatchOptions options;
  options.SourceOption = &sourceLogon;
  options.TargetOption = &targetLogon;
  // QUARROW_BINARY is the path of the built program, which the script will call.
  options.ProgramPath = QUARROW_BINARY;
  // A path with blanks, quotes and a command substitution neither breaks the script nor runs anything.
  CreateFolder(dir.File("my sessions"), 0700);
  options.SessionFile = dir.File("my sessions/it's \"$(touch pwned)\".uld");
  // The session gets the contents of a session without logon sections; the run below succeeds only
  // because CreateBatchFile adds the logon to it.
  WriteBytes(options.SessionFile, ReadBytes(Session("people.uld")));
  TBatchFileNames names = BatchFileNamesForSession(options.SessionFile);
  options.LogFile = names.LogFile;
  options.BatchFile = names.BatchFile;
  ASSERT_TRUE(options.Validate()) << options.Error;
  options.CreateBatchFile();
  // Running from / shows the script depends on no working directory; its standard error goes to
  // err.txt, printed if the status is not 0.
  int status = std::system(("cd / && sh " + ShellQuote(options.BatchFile) + " 2>" + ShellQuote(dir.File("err.txt"))).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadBytes(dir.File("err.txt"));
  EXPECT_EQ(TargetCount(), "3");
  EXPECT_THAT(ReadBytes(options.LogFile), HasSubstr("End Convert"));
  // The command substitution in the file name would create pwned in the directory it ran from;
  // neither / nor the session folder has it.
  EXPECT_FALSE(FileExists("/pwned"));
  EXPECT_FALSE(FileExists(dir.File("my sessions/pwned")));
  // The session file holds the password only scrambled.
  EXPECT_THAT(ReadBytes(options.SessionFile), Not(HasSubstr(TdsTestServer::kPassword)));
}

TEST(CmdLineParams, OnlyNamesOfNameValueParametersAreLogonKeys) {
  struct Case {
    std::vector<std::string> params;
    bool logonKeys;
  } cases[] = {
      {{"session=a.uld"}, false},
      {{"session=a.uld", "backup-server"}, false},
      {{"database", "session=a.uld"}, false},
      {{"session=/srv/database/server.uld"}, false},
      {{"mssql_server=h"}, true},
      {{"session=a.uld", "DataBase=x"}, true},
      {{"my_server_name="}, true},
  };
  // Only the names of name=value parameters count and letter case is ignored: a bare word, or
  // server and database inside a value, make no logon keys, while a name that merely contains
  // server does, even with an empty value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.back());
    EXPECT_EQ(TCmdLineParams(c.params).HasLogonKeys(), c.logonKeys);
  }
}

TEST(WorkspaceFile, LinesOfAFileSavedOnWindowsReadAsWindows1252) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Windows-1252", "C:\\Sitzungen\\B\xFC" "ro.uld\r\n/data/\x80uro.uld\r\n"},
      {"UTF-8", "C:\\Sitzungen\\B\xC3\xBCro.uld\r\n/data/\xE2\x82\xACuro.uld\r\n"},
      {"UTF-16", EncodeText("C:\\Sitzungen\\B\xC3\xBCro.uld\r\n/data/\xE2\x82\xACuro.uld\r\n", TextEncoding::Utf16LE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever the file's encoding, lines come back as UTF-8 without their carriage returns; the
    // single high bytes of the Windows-1252 case turn into the multi-byte sequences of the other
    // two.
    WriteBytes(dir.File("list.txt"), c.bytes);
    EXPECT_EQ(ReadTextFileLines(dir.File("list.txt")),
              (std::vector<std::string>{"C:\\Sitzungen\\B\xC3\xBCro.uld", "/data/\xE2\x82\xACuro.uld"}));
  }
}

TEST_F(CommandLineTest, ABareWordLeavesTheLogonToTheSessionFile) {
  // backup-server is a bare word, not a logon key, so the logon stays with the session file's
  // sections.
  ProcessResult r = Quarrow({"session=" + Session("people.uld", LogonSections()), "logfile=run.log", "backup-server"});
  EXPECT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(TargetCount(), "3");
}

TEST_F(CommandLineTest, PasswordFromTheEnvironmentOrAPrivateFile) {
  std::vector<std::string> keys = LogonKeys();
  keys.erase(keys.begin() + 4);  // no password on the command line, where ps shows it to everyone
  keys.push_back("session=" + Session("people.uld"));
  std::string file = dir.File("target.pw");
  WriteBytes(file, std::string(TdsTestServer::kPassword) + "\n");
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::vector<std::pair<std::string, std::string>> environment;
    unsigned fileMode;
    int exitCode;
    const char* count;
    const char* message;
  } cases[] = {
      {"environment", {}, {{"QUARROW_MSSQL_PASSWORD", TdsTestServer::kPassword}}, 0600, 0, "3", ""},
      {"private file", {"mssql_password_file=" + file}, {}, 0600, 0, "3", ""},
      {"file others can read", {"mssql_password_file=" + file}, {}, 0644, 1, "0", "can be read by other users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the table before each case makes the count that case's alone.
    target->ExecSQL("delete from dbo.people");
    ::chmod(file.c_str(), c.fileMode);
    // The variable is set only while environment lives, so it reaches the first case's run and no
    // other.
    test::ScopedEnvironment environment(c.environment);
    std::vector<std::string> args = keys;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = Quarrow(args);
    // A password file others can read is refused, so nothing loads and the count is 0.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(TargetCount(), c.count);
    // The successful cases expect an empty message, which HasSubstr always matches, so only the
    // refusal checks standard error.
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  std::string usage = Quarrow({"--help"}).out;
  EXPECT_THAT(usage, HasSubstr("QUARROW_MSSQL_PASSWORD"));
  EXPECT_THAT(usage, HasSubstr("mssql_password_file=FILE"));
}

TEST_F(CommandLineTest, ControlCharactersReachStandardErrorEscapedAndTheLogAsTheyAre) {
  // The source table name carries terminal escape sequences and a bell byte.
  const std::string name = "no\x1b]0;owned\x07such\x1b[2J";
  std::string path = dir.File("evil.uld");
  WriteBytes(path, "[Load]\r\nConvertType=TableToTable\r\nSourceTable=" + name +
                       "\r\nDestSchema=dbo\r\nDestTable=people\r\nLoadType=0\r\nErrorsToAllow=0\r\n" + LogonSections());
  ProcessResult r = Quarrow({"session=" + path, "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("no\\x1b]0;owned\\x07such\\x1b[2J"));
  // find_first_of confirms no raw escape or bell byte remains anywhere in standard error.
  EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
  // The log keeps the name byte for byte.
  EXPECT_THAT(Log(), HasSubstr(name));
}

TEST_F(CommandLineTest, FailedRowsMakeTheRunFail) {
  // The long name does not fit the target column, so that row fails while the other 3 load, and
  // one failed row is enough for status 1.
  source->ExecSQL("insert into people values (4, 'a name far too long for the column')");
  ProcessResult r = Quarrow({"session=" + Session("people.uld", LogonSections()), "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(TargetCount(), "3");
  EXPECT_THAT(Log(), HasSubstr("1 rows can not convert."));
}

TEST_F(CommandLineTest, KeysAndIndexesLeftOutOfACreatedTableAreNamedAndTheRunFails) {
  // The key of codes is too long for SQL Server; the unique index on tag finds 'a' and 'A' alike.
  source->ExecSQL("create table codes (code text primary key, tag text)");
  source->ExecSQL("create unique index ux_tag on codes (tag)");
  source->ExecSQL("insert into codes values ('" + std::string(600, 'c') + "', 'a'), ('d', 'A')");
  std::string path = dir.File("codes.ula");
  WriteBytes(path, "[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
                   "SourceSchema=main\r\nSelectedItems=codes\r\nDestSchema=dbo\r\nTableMaps=-1;codes;codes\r\n"
                   "LoadType=1\r\nErrorsToAllow=0\r\n" + LogonSections());
  ProcessResult r = Quarrow({"session=" + path, "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err << Log();
  // Each message must appear in the log and on standard error; the index message is matched only
  // up to its colon, since only its start is given here.
  for (const char* said : {"The table dbo.codes is created without its primary key (code): its columns take up to 1200 "
                           "bytes, more than the 900 bytes SQL Server allows for a primary key.",
                           "The index ux_tag of table dbo.codes was not created: "}) {
    EXPECT_THAT(Log(), HasSubstr(said));
    EXPECT_THAT(r.err, HasSubstr(said));
  }
  TUniQuery q(target.get());
  q.SQL = "select count(*) from dbo.codes";
  q.Open();
  // Both rows still load, into a table made without the key and the index that the messages name.
  EXPECT_EQ(q.AsString(0), "2");
}

}  // namespace
}  // namespace quarrow::test
