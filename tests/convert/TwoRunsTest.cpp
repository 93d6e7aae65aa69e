// Two runs of different sessions at once in one process, each in a run context of its own (own
// SQLite file, own connections to the target, own log): each lands the tables and writes the log
// it does when it runs alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/UClassRegistrations.h"
#include "base/ULog.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/URunContext.h"
#include "platform/FileSystem.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

// One run's own world: a source file, connections to both sides and a context over them.
class OwnRun {
 public:
  // Opens the source SQLite file (ForceCreateDatabase lets a missing file be made) and the target
  // on the shared test server, binds each convert factory to its connection, and only then builds
  // the context over all four sides, so the context is built over connections that are already
  // open.
  OwnRun(const std::string& sourcePath, TdsTestServer& server, const TLoadSettings& settings) {
    TUniConnection& source = source_.GetConnection();
    source.Database = sourcePath;
    source.SpecificOptions.push_back("ForceCreateDatabase=True");
    source.Open();
    TUniConnection& target = target_.GetConnection();
    PointAtTestServer(target, server);
    target.Open();
    sourceConvert_.SetConnection(&source);
    targetConvert_.SetConnection(&target);
    context = std::make_unique<TRunContext>(TDatabaseSides{&source_, &target_, &sourceConvert_, &targetConvert_},
                                            settings, TLog::Global());
  }

  TUniConnection& Source() { return source_.GetConnection(); }
  TUniConnection& Target() { return target_.GetConnection(); }

  // Public so that the tests can request a stop on it and read its count of created tables.
  std::unique_ptr<TRunContext> context;

 private:
  TDBObjectFactory source_{"Sqlite"};
  TDBObjectFactory target_{"MsSql"};
  TDBConvertObjectFactory sourceConvert_;
  TDBConvertObjectFactory targetConvert_;
};

// What one run leaves behind, compared field by field between a run alone and a run beside the
// other.
struct Outcome {
  bool executed = false;
  std::vector<TItemResult> items;
  std::string log;  // without time stamps and elapsed times
  // One row per checked table: its name, count(*), min(id), max(id) and sum(id), as text.
  Rows landed;
};

// A run's log lines as they read whenever the run happens.
std::string Timeless(const std::string& text) {
  std::string log;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line starting with '[' and longer than 26 characters loses its first 26, the bracketed
    // time stamp and the space after it.
    if (line.size() > 26 && line[0] == '[') line = line.substr(26);  // "[yyyy-mm-dd hh:mm:ss:zzz] "
    // Keeps "Elapsed: " itself (at + 9) but drops the time after it, so a line still shows that it
    // reported an elapsed time.
    if (size_t at = line.find("Elapsed: "); at != std::string::npos) line = line.substr(0, at + 9);
    log += line + "\n";
    start = end + 1;
  }
  return log;
}

class TwoRunsTest : public ::testing::Test {
 protected:
  // Both runs share one test server but get different batch settings, 40 rows and row by row, so
  // the two write paths run side by side.
  void SetUp() override {
    RegisterProgramClasses();
    factory = TDBToDBSessionObjectFactory::Create();
    TLoadSettings settings;
    settings.BulkBatchRows = 40;  // several batches, each sent while the next is read
    first = std::make_unique<OwnRun>(dir.File("first.db"), server, settings);
    settings.BulkBatchRows = 0;  // row by row
    second = std::make_unique<OwnRun>(dir.File("second.db"), server, settings);
    // The first copies two tables into tables it creates; the second replaces the rows of one.
    for (const char* t : {"a1", "a2"}) {
      Exec(first->Source(), std::string("create table ") + t + " (id integer primary key, v text, d text)");
      Exec(first->Source(), std::string("with recursive n(i) as (select 1 union all select i + 1 from n where i < 150) "
                                        "insert into ") + t + " select i, 'a ' || i, '2024-01-02' from n");
    }
    Exec(second->Source(), "create table b (id integer primary key, name text, amount real)");
    Exec(second->Source(), "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
                           "insert into b select i, 'b ' || i, i * 1.5 from n");
    // Row 121's name is longer than the nvarchar(20) target column, so the second run ends
    // "Partly" with 120 records; ErrorsToAllow=5 keeps that one failure from stopping it.
    Exec(second->Source(), "insert into b values (121, 'too long for its column', 1)");
    WriteBytes(dir.File("first.ula"),
               "[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
               "SourceStoreType=\r\nSourceSchema=main\r\nSelectedItems=a1,a2\r\nDestSchema=dbo\r\n"
               "TableMaps=-1;a1;To Be Created|-1;a2;To Be Created\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
    WriteBytes(dir.File("second.uld"),
               "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceStoreType=\r\n"
               "SourceSchema=main\r\nSourceTable=b\r\nDestSchema=dbo\r\nDestTable=b\r\nLoadType=1\r\n"
               "ErrorsToAllow=5\r\n");
  }

  static void Exec(TUniConnection& connection, const std::string& sql) { connection.ExecSQL(sql, {}); }

  // The targets as neither run has touched them.
  void ResetTargets() {
    Exec(first->Target(), "if object_id('dbo.a1') is not null drop table dbo.a1");
    Exec(first->Target(), "if object_id('dbo.a2') is not null drop table dbo.a2");
    Exec(second->Target(), "if object_id('dbo.b') is not null drop table dbo.b");
    Exec(second->Target(), "create table dbo.b (id int, name nvarchar(20), amount float)");
    Exec(second->Target(), "insert into dbo.b values (0, 'old', 0)");
  }

  // The log file is removed first so that the log read back holds only this run; a missing log
  // reads as empty.
  Outcome Run(OwnRun& run, const std::string& file, const std::vector<std::string>& tables) {
    const std::string path = dir.File(file);
    const std::string logPath = path + ".log";
    std::error_code ignored;
    std::filesystem::remove(logPath, ignored);
    std::unique_ptr<TConvertSession> session = factory->LoadSession(path, run.context.get());
    TLogConvertOutputer outputer;
    outputer.SetLogFile(logPath);
    TConvertSessionExecutor executor;
    executor.SetOutputer(&outputer);
    executor.SetSession(session.get());
    Outcome outcome;
    outcome.executed = executor.Execute();
    outcome.items = executor.Results;
    outcome.log = Timeless(TryReadFileBytes(logPath).value_or(""));
    for (const std::string& t : tables) {
      // The sums are checks on the ids: 1 to 150 gives 150 * 151 / 2 = 11325, and 1 to 120 gives
      // 7260.
      Rows rows = QueryRows(run.Target(), "select '" + t + "', count(*), min(id), max(id), sum(id) from dbo." + t);
      outcome.landed.insert(outcome.landed.end(), rows.begin(), rows.end());
    }
    return outcome;
  }

  Outcome RunFirst() { return Run(*first, "first.ula", {"a1", "a2"}); }
  Outcome RunSecond() { return Run(*second, "second.uld", {"b"}); }

  // The size is asserted before the loop, so indexing `together.items` by the count of
  // `alone.items` stays in range.
  static void ExpectSame(const Outcome& together, const Outcome& alone) {
    EXPECT_TRUE(together.executed);
    ASSERT_EQ(together.items.size(), alone.items.size()) << together.log;
    for (size_t i = 0; i < alone.items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(together.items[i].Name, alone.items[i].Name);
      EXPECT_EQ(together.items[i].Result, alone.items[i].Result);
      EXPECT_EQ(together.items[i].Records, alone.items[i].Records);
      EXPECT_EQ(together.items[i].Action, alone.items[i].Action);
    }
    EXPECT_EQ(together.landed, alone.landed);
    EXPECT_EQ(together.log, alone.log);
  }

  std::unique_ptr<TDBToDBSessionObjectFactory> factory;
  TempDir dir;
  TdsTestServer server;
  std::unique_ptr<OwnRun> first;
  std::unique_ptr<OwnRun> second;
};

// Runs each session alone, one after the other, and then both at once on two threads against
// freshly reset targets; each together outcome must match its alone outcome in items, landed rows
// and time-free log.
TEST_F(TwoRunsTest, RunsInContextsOfTheirOwnLandAndLogAsWhenAlone) {
  ResetTargets();
  const Outcome firstAlone = RunFirst();
  const Outcome secondAlone = RunSecond();
  // What each run does alone, so that the comparison below compares something.
  ASSERT_EQ(firstAlone.items.size(), 2u) << firstAlone.log;
  EXPECT_EQ(firstAlone.items[0].Result, "Success") << firstAlone.log;
  EXPECT_EQ(firstAlone.items[0].Action, "created, emptied, appended");
  EXPECT_EQ(firstAlone.landed, (Rows{{"a1", "150", "1", "150", "11325"}, {"a2", "150", "1", "150", "11325"}}));
  ASSERT_EQ(secondAlone.items.size(), 1u) << secondAlone.log;
  EXPECT_EQ(secondAlone.items[0].Result, "Partly") << secondAlone.log;  // one name is too long
  EXPECT_EQ(secondAlone.items[0].Records, 120);
  EXPECT_EQ(secondAlone.landed, (Rows{{"b", "120", "1", "120", "7260"}}));
  // Only the first session creates tables, so the second context's count stays 0.
  EXPECT_EQ(first->context->TablesCreated(), 2);
  EXPECT_EQ(second->context->TablesCreated(), 0);

  ResetTargets();
  Outcome firstTogether;
  Outcome secondTogether;
  // The lambda captures by reference, so secondTogether may be read only after join().
  std::thread other([&] { secondTogether = RunSecond(); });
  firstTogether = RunFirst();
  other.join();

  {
    SCOPED_TRACE("first");
    ExpectSame(firstTogether, firstAlone);
  }
  {
    SCOPED_TRACE("second");
    ExpectSame(secondTogether, secondAlone);
  }
  // The count lives in the context and is never reset between runs, so it rises from 2 to 4 after
  // the second pair.
  EXPECT_EQ(first->context->TablesCreated(), 4);
  EXPECT_EQ(second->context->TablesCreated(), 0);
}

// The stop is requested on the second context before either run starts; the first run, over its
// own context, must still finish both tables.
TEST_F(TwoRunsTest, AStopRequestEndsOnlyTheRunOfItsContext) {
  ResetTargets();
  second->context->Cancel.RequestCancel();
  Outcome firstTogether;
  Outcome secondTogether;
  std::thread other([&] { secondTogether = RunSecond(); });
  firstTogether = RunFirst();
  other.join();
  EXPECT_TRUE(secondTogether.items.empty()) << secondTogether.log;  // no item starts
  // Nothing reached b, so it still holds only the row ResetTargets wrote: count 1 and id 0 for
  // min, max and sum.
  EXPECT_EQ(secondTogether.landed, (Rows{{"b", "1", "0", "0", "0"}}));
  ASSERT_EQ(firstTogether.items.size(), 2u) << firstTogether.log;
  EXPECT_EQ(firstTogether.items[1].Result, "Success");
  EXPECT_EQ(firstTogether.landed, (Rows{{"a1", "150", "1", "150", "11325"}, {"a2", "150", "1", "150", "11325"}}));
}

}  // namespace
}  // namespace quarrow::test
