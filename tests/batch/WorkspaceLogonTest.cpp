// The logons of a workspace's sessions: a listed session file with logon sections of its own runs
// on them (command-line logon keys still replacing their own values), one without runs on the
// logons of the start, and the one summary lists every item of every session.
#include <gmock/gmock.h>

#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "support/CommandLineFixture.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

class WorkspaceLogonTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    auto other = SqliteConnection(dir.File("other.db"));
    other->Open();
    other->ExecSQL("create table people (id integer primary key, name text)");
    other->ExecSQL("insert into people values (4, 'Di'), (5, 'Ed')");
    target->ExecSQL("create database second");
    second = std::make_unique<TUniConnection>();
    second->ProviderName = "SQL Server";
    PointAtTestServer(*second, server);
    second->Database = "second";
    second->Open();
    second->ExecSQL("create table dbo.people (id int, name nvarchar(20))");
  }

  // Logon sections for `sourceFile` into the database `database` of the test server.
  std::string Sections(const std::string& sourceFile, const std::string& database, const std::string& password) {
    return ReplaceAll(test::LogonSections(dir.File(sourceFile), server, password), "Database=master",
                         "Database=" + database);
  }

  std::unique_ptr<TUniConnection> second;
};

TEST_F(WorkspaceLogonTest, ListedSessionsWithSectionsRunOnThemAndTheOthersOnTheStartsLogon) {
  const std::string start = Session("start.uld", LogonSections());
  // Its own logon: the other source into the second database; the password is wrong there, and the
  // command line's key replaces just that value.
  const std::string intoSecond = Session("second.uld", Sections("other.db", "second", "wrong"));
  const std::string noSections = Session("plain.uld");
  // Its own logon again: the other source, into master.
  const std::string intoMaster = Session("master.uld", Sections("other.db", "master", "wrong"));
  WriteBytes(dir.File("list.txt"), intoSecond + "\n" + noSections + "\n" + intoMaster + "\n");
  ProcessResult r = Quarrow({"workspace=list.txt", "session=" + start, "logfile=run.log",
                             std::string("mssql_password=") + TdsTestServer::kPassword});
  ASSERT_EQ(r.exitCode, 0) << r.err << Log();
  EXPECT_EQ(QueryRows(*second, "select id, name from dbo.people order by id"), (Rows{{"4", "Di"}, {"5", "Ed"}}));
  EXPECT_EQ(QueryRows(*target, "select id from dbo.people order by id"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
  const std::string log = Log();
  const size_t summary = log.find("Summary: 3 table(s)");
  ASSERT_NE(summary, std::string::npos) << log;
  size_t items = 0;
  for (size_t at = log.find("people -> people", summary); at != std::string::npos;
       at = log.find("people -> people", at + 1)) {
    ++items;
  }
  EXPECT_EQ(items, 3u) << log;
  EXPECT_THAT(r.err, HasSubstr("Summary: 3 table(s)"));
}

TEST_F(WorkspaceLogonTest, WithoutALogonAtTheStartOnlySessionsWithTheirOwnSectionsRun) {
  const std::string plain = Session("plain.uld");
  const std::string own = Session("own.uld", Sections("other.db", "second", TdsTestServer::kPassword));
  WriteBytes(dir.File("list.txt"), own + "\n" + plain + "\n");
  // Without a logon of the start, the session with its own sections still runs; the other fails
  // for want of a logon.
  ProcessResult r = Quarrow({"workspace=list.txt", "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 1) << r.err << Log();
  EXPECT_EQ(QueryRows(*second, "select count(*) from dbo.people"), (Rows{{"2"}}));
  EXPECT_EQ(TargetCount(), "0");
  EXPECT_THAT(Log(), HasSubstr("Can not logon Source DB, no cmd params, no ini values."));
}

}  // namespace
}  // namespace quarrow::test
