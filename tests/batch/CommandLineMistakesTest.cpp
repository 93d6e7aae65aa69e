// Mistakes on the command line are safe: unknown keys are refused before anything runs, session
// files say what is wrong in the user's terms, and a dry run writes nothing.
#include <gmock/gmock.h>

#include <cstdio>

#include "app/UUsage.h"
#include "batch/UCmdLineKeys.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"
#include "support/CommandLineFixture.h"
#include "support/ScopedEnvironment.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// An empty expected error means the parameters are accepted, and keys match in any letter case.
TEST(CmdLineKeys, UnknownKeysAndOptionsAreRefusedWithTheNearestKnownOne) {
  struct Case {
    std::vector<std::string> params;
    std::string error;
  } cases[] = {
      {{"session=a.uld", "logfile=x"}, ""},
      {{"SESSION=a.uld", "Mssql_Password=pw"}, ""},
      {{"--dry-run", "session=a.uld"}, ""},
      // A bare word is no key.
      {{"session=a.uld", "backup-server"}, ""},
      {{"sesion=a.uld"}, "unknown key sesion=; did you mean session=?"},
      {{"session=a.uld", "mssql_pasword=x"}, "unknown key mssql_pasword=; did you mean mssql_password=?"},
      {{"mssql_pass=x"}, "unknown key mssql_pass=; did you mean mssql_password=?"},
      {{"--dryrun", "session=a.uld"}, "unknown option --dryrun; did you mean --dry-run?"},
      {{"--dry-run=1"}, "unknown option --dry-run=1; did you mean --dry-run?"},
      {{"--logfile=x"}, "unknown option --logfile=x; did you mean logfile=?"},
      {{"-x"}, "unknown option -x"},
      {{"colour=blue"}, "unknown key colour="},
      {{"=value"}, "unknown key ="},
  };
  // The cases show what earns a suggestion: a misspelling, a prefix such as mssql_pass, an option
  // given a value, and an option whose name is a key, which points to the key form logfile=; -x,
  // colour= and an empty name get none.
  for (const Case& c : cases) {
    // The first parameter labels a failing case; where several cases share it, the expected error
    // printed by EXPECT_EQ tells them apart.
    SCOPED_TRACE(c.params.front());
    EXPECT_EQ(CheckCmdLineKeys(c.params), c.error);
  }
}

TEST(CmdLineKeys, TheUsageTextListsEveryKnownKey) {
  const std::string usage = UsageText("quarrow");
  for (const TCmdLineKey& key : CmdLineKeys()) {
    SCOPED_TRACE(std::string(key.Name));
    // A key that takes a value is written NAME=TAKES and any other just as its name; each must
    // appear indented two spaces and followed by a blank, so a key added to CmdLineKeys without a
    // usage line fails here.
    const std::string written = std::string(key.Name) + (key.Takes.empty() ? "" : "=" + std::string(key.Takes));
    EXPECT_THAT(usage, HasSubstr("  " + written + " "));
  }
}

TEST_F(CommandLineTest, AnUnknownKeyIsRefusedBeforeAnythingRuns) {
  // Had the session run, its three rows would be in the table beside this one.
  target->ExecSQL("insert into dbo.people values (9, 'kept')");
  const std::string session = Session("people.uld", LogonSections());
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--dryrun", "session=" + session, "logfile=run.log"}, "unknown option --dryrun; did you mean --dry-run?"},
      {{"session=" + session, "logfile=run.log", "mssql_pasword=x"},
       "unknown key mssql_pasword=; did you mean mssql_password=?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ProcessResult r = Quarrow(c.args);
    // Status 2 marks a command-line error, apart from the 1 these tests expect of a run that
    // fails.
    EXPECT_EQ(r.exitCode, 2);
    // Standard error gives the program name, the refusal and then the short usage line.
    EXPECT_THAT(r.err, HasSubstr("quarrow: " + std::string(c.said) + "\n" + UsageLine("quarrow") + "\n"));
    // No run.log appears, so the refusal comes before the log file is opened.
    EXPECT_FALSE(FileExists(dir.File("run.log")));
  }
  // 1 is the row inserted above; neither case added any.
  EXPECT_EQ(TargetCount(), "1");
}

TEST_F(CommandLineTest, MissingFilesAndFailedLogonsAreSaidInTheUsersTerms) {
  const std::string missing = dir.File("nope.uld");
  const std::string noLogon = Session("bare.uld");
  const std::string wrongPassword = Session("wrong.uld", LogonSections("not-the-password"));
  const std::string port = std::to_string(server.Port());
  std::vector<std::string> keysAndMissing = LogonKeys();
  keysAndMissing.push_back("session=" + missing);
  // Each case pairs the program's own message, which the log keeps, with the reworded text
  // standard error shows; the wrong-password text adds server, port, database and where the logon
  // came from.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string logged;
    std::string shown;
  } cases[] = {
      {"missing session file", {"session=" + missing}, "session file: " + missing + " not exists.",
       "session file not found: " + missing + "\n"},
      {"missing session file with logon keys", keysAndMissing, "session file: " + missing + " not exists.",
       "session file not found: " + missing + "\n"},
      {"missing workspace", {"workspace=" + dir.File("list.txt"), "session=" + wrongPassword},
       "workspace file: " + dir.File("list.txt") + " not exists.", "workspace file not found: " + dir.File("list.txt")},
      {"no logon anywhere", {"session=" + noLogon}, "Can not logon Source DB, no cmd params, no ini values.",
       "no logon for the source: give sqlite_database=FILE, or a session file with a [SourceDB] section\n"},
      {"wrong password", {"session=" + wrongPassword}, "Can not via ini login database master.",
       "cannot log on to the target (SQL Server 127.0.0.1:" + port + ", database master; logon from session file " +
           wrongPassword + " [TargetDB]): Can not via ini login database master."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing run.log keeps one case's lines from satisfying the next case's log check.
    std::remove(dir.File("run.log").c_str());
    std::vector<std::string> args = c.args;
    args.push_back("logfile=run.log");
    ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(Log(), HasSubstr("[error]\t" + c.logged));
    EXPECT_THAT(r.err, HasSubstr(c.shown));
    // When the shown text does not already contain the logged one, the program's own wording must
    // stay out of standard error; the wrong-password case contains it in full and is exempt.
    if (c.shown.find(c.logged) == std::string::npos) {
      EXPECT_THAT(r.err, Not(HasSubstr(c.logged)));
    }
  }
  // Every case failed before loading, so the target table stays empty.
  EXPECT_EQ(TargetCount(), "0");
}

TEST_F(CommandLineTest, LogonKeysBesideASessionReplaceJustTheirValue) {
  const std::string wrongPassword = Session("wrong.uld", LogonSections("not-the-password"));
  const std::string good = Session("good.uld", LogonSections());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* count;
  } cases[] = {
      // The password from the command line, everything else from the file.
      {"password", {"session=" + wrongPassword, std::string("mssql_password=") + TdsTestServer::kPassword}, 0, "3"},
      // A server key no longer takes the source logon away from the file.
      {"server", {"session=" + good, "mssql_server=127.0.0.1"}, 0, "6"},
      {"database", {"session=" + good, "mssql_database=nowhere"}, 1, "6"},
  };
  // Counts accumulate because nothing empties the table between cases: the password case loads 3,
  // the server case adds 3 for 6, and the failed logon to database nowhere leaves 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = Quarrow(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(TargetCount(), c.count);
  }
}

TEST_F(CommandLineTest, AServerNameOfFreetdsConf) {
  const std::string conf = dir.File("freetds.conf");
  // The section quarrow_sandbox gives host, port and TDS version; FREETDSCONF, set only for this
  // scope, points FreeTDS at the file, and mssql_server names the section instead of a host.
  WriteBytes(conf, "[quarrow_sandbox]\n\thost = 127.0.0.1\n\tport = " + std::to_string(server.Port()) +
                       "\n\ttds version = 7.4\n");
  test::ScopedEnvironment environment({{"FREETDSCONF", conf}});
  std::vector<std::string> args = LogonKeys();
  args.erase(args.begin() + 2);  // no port: the name's section gives it
  args[1] = "mssql_server=quarrow_sandbox";
  args.push_back("session=" + Session("people.uld"));
  ProcessResult r = Quarrow(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TargetCount(), "3");
}

TEST_F(CommandLineTest, ColumnsPairedByPositionUnderOtherNamesWarnAndStrictRefusesThem) {
  target->ExecSQL("create table dbo.persons (id int, fullname nvarchar(20))");
  const std::string path = dir.File("persons.uld");
  WriteBytes(path, "[Load]\r\nConvertType=TableToTable\r\nSourceTable=people\r\nDestSchema=dbo\r\nDestTable=persons\r\n"
                   "LoadType=Append\r\nErrorsToAllow=0\r\n" + LogonSections());
  // The source column name is paired with the destination column fullname by position, as the
  // warning spells out.
  const std::string warning =
      "The columns of people go into persons by position, into columns of other names: name -> fullname";
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    int exitCode;
    const char* count;
    std::string said;
  } cases[] = {
      {"warning", {}, 0, "3", warning},
      {"strict", {"strict=1"}, 1, "3", warning + " (refused by strict=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"session=" + path, "logfile=run.log"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult r = Quarrow(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.said));
    EXPECT_THAT(Log(), HasSubstr(c.said));
    TUniQuery q(target.get());
    q.SQL = "select count(*) from dbo.persons";
    q.Open();
    // The strict case still counts 3, the rows of the warning case alone, so the refusal stopped
    // its whole load.
    EXPECT_EQ(q.AsString(0), c.count);
  }
}

TEST_F(CommandLineTest, ADryRunResolvesEveryItemPrintsThePlanAndWritesNothing) {
  target->ExecSQL("insert into dbo.people values (9, 'kept')");
  source->ExecSQL("create table pets (id integer primary key, name text)");
  source->ExecSQL("insert into pets values (1, 'Rex')");
  const std::string tables = dir.File("all.ula");
  WriteBytes(tables, "[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
                     "SourceSchema=main\r\nSelectedItems=people,pets\r\nDestSchema=dbo\r\n"
                     "TableMaps=-1;people;people|-1;pets;To Be Created\r\nLoadType=Replace\r\nErrorsToAllow=0\r\n" +
                         LogonSections());
  // Upserts into a table to be created: the run takes its single primary key, the source's.
  const std::string upsertCreated = dir.File("upsert.ula");
  WriteBytes(upsertCreated, "[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
                            "SourceSchema=main\r\nSelectedItems=pets\r\nDestSchema=dbo\r\n"
                            "TableMaps=-1;pets;To Be Created\r\nLoadType=Upsert\r\nErrorsToAllow=0\r\n" +
                                LogonSections());
  const std::string badKey = Session("bad-key.uld", "UpdateKey=nosuch\r\n" + LogonSections());
  // Session writes LoadType=0; replacing it with Upsert makes the update key nosuch matter, and
  // the dry run must reject it with status 1.
  WriteBytes(badKey, ReplaceAll(ReadBytes(badKey), "LoadType=0", "LoadType=Upsert"));
  struct Case {
    const char* name;
    std::string session;
    int exitCode;
    std::vector<std::string> printed;
  } cases[] = {
      {"tables", tables, 0,
       {"Session " + tables + " (TableSetToTableSet), 2 items; dry run, nothing is written\n",
        "1. people -> people (Replace)\n   columns: id -> id, name -> name\n", "2. pets -> pets (Replace)\n",
        "   table to be created:\ncreate table [dbo].[pets] (\n[id] bigint not null ,\n[name] nvarchar(MAX),\n"
        "CONSTRAINT [pk_pets] PRIMARY KEY([id])\n)\n"}},
      {"upsert into a created table", upsertCreated, 0,
       {"1. pets -> pets (Upsert, key id)\n   table to be created:\n"}},
      {"unknown key", badKey, 1,
       {"1. people -> people (Upsert, key nosuch)\n",
        "   cannot run: The update key \"nosuch\" is not one of the destination fields of people\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs with --dry-run, so the plan that cannot resolve ends with 1 and the others
    // with 0, all without touching data.
    ProcessResult r = Quarrow({"--dry-run", "session=" + c.session, "logfile=run.log"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // For pets, which does not exist yet, the plan prints the create statement with the source's
    // primary key id; people, which exists, lists its column pairs instead.
    for (const std::string& text : c.printed) EXPECT_THAT(r.out, HasSubstr(text));
  }
  // Nothing was emptied, loaded or created, and no bad-row file was opened.
  EXPECT_EQ(QueryRows(*target, "select id, name from dbo.people"), (Rows{{"9", "kept"}}));
  EXPECT_EQ(QueryRows(*target, "select count(*) from sys.tables where name = 'pets'"), (Rows{{"0"}}));
  // No bad-row file exists under the documents folder for either table.
  EXPECT_FALSE(FileExists(MyDocumentsFolder() + "/Quarrow/people_bad.csv"));
  EXPECT_FALSE(FileExists(MyDocumentsFolder() + "/Quarrow/pets_bad.csv"));
}

}  // namespace
}  // namespace quarrow::test
