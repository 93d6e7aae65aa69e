// The SQL window's runner on both providers: statements in order with their row counts, the first
// failure ends the script, only the last result stays open and is read in blocks, a single query
// is counted, PRINT reaches the caller, and a Cancel from another thread ends a long query and
// leaves the connection usable. The block store keeps only a few blocks in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "db/DatabaseError.h"
#include "db/EStatementCancelled.h"
#include "db/UResultBlock.h"
#include "db/UResultBlockStore.h"
#include "db/USqlBatchRunner.h"
#include "db/UniConnection.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

struct Side {
  const char* name;
  std::function<std::unique_ptr<TUniConnection>()> connect;
  const char* separator;  // between the statements of a script
};

class SqlBatchRunnerTest : public ::testing::Test {
 protected:
  std::vector<Side> Sides() {
    return {
        {"SQLite",
         [this] {
           auto c = SqliteConnection(dir_.File("runner.db"));
           c->Open();
           return c;
         },
         ";\n"},
        {"SQL Server",
         [this] {
           auto c = test::TestServerConnection(server_);
           c->Open();
           return c;
         },
         "\nGO\n"},
    };
  }

  static std::string Script(const Side& side, const std::vector<std::string>& statements) {
    std::string script;
    for (const auto& s : statements) script += (script.empty() ? "" : side.separator) + s;
    return script;
  }

  TempDir dir_;
  TdsTestServer server_;
};

TEST_F(SqlBatchRunnerTest, StatementsRunInOrderAndTheLastResultIsReadInBlocks) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto connection = side.connect();
    TSqlBatchRunner runner(*connection);
    runner.Start(Script(side, {"create table items (id int, name varchar(10), note varchar(10))",
                               "insert into items values (1, 'a', NULL), (2, '', 'x'), (3, 'c', 'y')",
                               "select id from items", "update items set note = 'z' where id > 1",
                               "select id, name, note from items order by id"}));
    ASSERT_FALSE(runner.IsQuery());
    ASSERT_EQ(runner.Statements().size(), 5u);

    TSqlStatementOutcome outcome;
    ASSERT_TRUE(runner.Step(outcome));
    EXPECT_EQ(outcome.RowsAffected, -1) << "DDL changes no rows";
    ASSERT_TRUE(runner.Step(outcome));
    EXPECT_EQ(outcome.RowsAffected, 3);
    ASSERT_TRUE(runner.Step(outcome));
    EXPECT_FALSE(outcome.ReturnsRows) << "an earlier result is read through";
    EXPECT_EQ(outcome.RowsRead, (std::vector<int64_t>{3}));
    EXPECT_EQ(outcome.RowsAffected, -1) << "a query does not repeat the count of the insert before it";
    ASSERT_TRUE(runner.Step(outcome));
    EXPECT_EQ(outcome.RowsAffected, 2);
    ASSERT_TRUE(runner.Step(outcome));
    EXPECT_TRUE(outcome.ReturnsRows);
    EXPECT_EQ(outcome.Index, 4);
    EXPECT_FALSE(runner.Step(outcome)) << "nothing is left";
    EXPECT_TRUE(runner.HasResult()) << "the last result stays open for its blocks";
    EXPECT_EQ(runner.TotalAffected(), 5);
  }
}

// A SQL Server batch may answer with several result sets: an earlier batch's are all counted, and
// the last batch's are read one after another, each ending before the next begins.
TEST_F(SqlBatchRunnerTest, ABatchOfSeveralResultsIsCountedAndReadSetBySet) {
  auto c = Sides()[1].connect();
  TSqlBatchRunner runner(*c);
  runner.Start("create table m (a int)\nGO\ninsert into m values (1), (2)\nselect a from m\nselect 'x' as b\n"
               "update m set a = a + 1\nGO\nselect a from m order by a\nselect 'y' as b, 7 as c\n");
  TSqlStatementOutcome outcome;
  ASSERT_TRUE(runner.Step(outcome));
  ASSERT_TRUE(runner.Step(outcome));
  EXPECT_FALSE(outcome.ReturnsRows);
  EXPECT_EQ(outcome.RowsRead, (std::vector<int64_t>{2, 1})) << "each result set of the batch counted";
  EXPECT_EQ(outcome.RowsAffected, 4) << "the insert's and the update's rows, before and after the results";
  ASSERT_TRUE(runner.Step(outcome));
  ASSERT_TRUE(outcome.ReturnsRows);
  ASSERT_EQ(runner.Fields().size(), 1u);
  TResultBlock block;
  ASSERT_TRUE(runner.ReadBlock(10, block)) << "the first set ends but another follows";
  EXPECT_EQ(block.Rows(), 2);
  EXPECT_EQ(block.Text(1, 0), "3");
  int64_t ended = 0;
  ASSERT_TRUE(runner.StartNextResult(ended));
  EXPECT_EQ(ended, 2);
  ASSERT_EQ(runner.Fields().size(), 2u);
  EXPECT_EQ(runner.Fields()[1].name, "c");
  EXPECT_FALSE(runner.ReadBlock(10, block)) << "the last set ends the statement";
  ASSERT_EQ(block.Rows(), 1);
  EXPECT_EQ(block.Text(0, 0), "y");
  EXPECT_FALSE(runner.StartNextResult(ended));
}

// SQL Server names the line of its batch the failing statement starts on; the runner turns it into
// the script's line, counting the batches and GO lines before it.
TEST_F(SqlBatchRunnerTest, AnErrorLineOfABatchBecomesTheScriptsLine) {
  auto c = Sides()[1].connect();
  TSqlBatchRunner runner(*c);
  struct Case {
    const char* script;
    int statement;    // the failing one, 0-based
    int batchLine;    // as the server says it
    int scriptLine;
  };
  const Case cases[] = {
      {"select * from no_such", 0, 1, 1},
      {"create table e (a int)\nGO\ninsert into e values (1)\n\nselect * from no_such\nGO\nselect 1", 1, 3, 5},
      {"\n\nGO\nselect 1\nGO\n\nselect 2\nselect a,\n  b from no_such\n", 1, 3, 8},
      {"begin\n  select 1\n  select * from no_such\nend", 0, 3, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.script);
    c->ExecSQL("if object_id('e') is not null drop table e");
    runner.Start(k.script);
    TSqlStatementOutcome outcome;
    int index = 0;
    try {
      while (runner.Step(outcome)) {
        while (runner.HasResult()) {
          TResultBlock block;
          if (!runner.ReadBlock(100, block)) break;
          int64_t ended = 0;
          runner.StartNextResult(ended);
        }
        ++index;
      }
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(index, k.statement) << e.what();
      EXPECT_EQ(e.Line(), k.batchLine) << e.what();
      EXPECT_EQ(runner.ScriptLine(e.Line()), k.scriptLine);
    }
  }
}

TEST_F(SqlBatchRunnerTest, TheLastResultComesInBlocksWithNullsApartFromEmptyTexts) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto connection = side.connect();
    connection->ExecSQL("create table items (id int, name varchar(10))");
    connection->ExecSQL("insert into items values (1, 'a'), (2, ''), (3, NULL)");
    TSqlBatchRunner runner(*connection);
    // Without ORDER BY: SQL Server counts no ordered derived table.
    runner.Start("  SELECT id, name FROM items WHERE id > 0", /*countRecords=*/true);
    ASSERT_TRUE(runner.IsQuery()) << "leading blanks and capitals still make a query";
    TSqlStatementOutcome outcome;
    ASSERT_TRUE(runner.Step(outcome));
    ASSERT_TRUE(outcome.ReturnsRows);
    EXPECT_EQ(runner.RecordCount(), 3);
    ASSERT_EQ(runner.Fields().size(), 2u);
    EXPECT_EQ(runner.Fields()[1].name, "name");

    TResultBlock block;
    EXPECT_TRUE(runner.ReadBlock(2, block));
    ASSERT_EQ(block.Rows(), 2);
    EXPECT_EQ(block.Text(0, 1), "a");
    EXPECT_FALSE(block.IsNull(1, 1));
    EXPECT_EQ(block.Text(1, 1), "");
    EXPECT_FALSE(runner.ReadBlock(2, block)) << "the result ends within this block";
    ASSERT_EQ(block.Rows(), 1);
    EXPECT_TRUE(block.IsNull(0, 1));
    EXPECT_EQ(block.Text(0, 0), "3");
    EXPECT_FALSE(runner.HasResult());
  }
}

TEST_F(SqlBatchRunnerTest, AFailingStatementEndsTheScriptAndTheEarlierOnesStay) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto connection = side.connect();
    TSqlBatchRunner runner(*connection);
    runner.Start(Script(side, {"create table t (a int)", "insert into t values (1)", "insert into missing values (2)",
                               "insert into t values (3)"}));
    TSqlStatementOutcome outcome;
    ASSERT_TRUE(runner.Step(outcome));
    ASSERT_TRUE(runner.Step(outcome));
    EXPECT_THROW(runner.Step(outcome), std::exception);
    EXPECT_EQ(QueryRows(*connection, "select a from t"), (Rows{{"1"}}));
  }
}

TEST_F(SqlBatchRunnerTest, ACountTheDatabaseRefusesIsLeftOut) {
  auto connection = Sides()[1].connect();
  connection->ExecSQL("create table t (a int)");
  connection->ExecSQL("insert into t values (2), (1)");
  TSqlBatchRunner runner(*connection);
  // SQL Server takes no ORDER BY in a derived table: the count fails, the query runs.
  runner.Start("select a from t order by a", true);
  TSqlStatementOutcome outcome;
  ASSERT_TRUE(runner.Step(outcome));
  EXPECT_EQ(runner.RecordCount(), -1);
  TResultBlock block;
  runner.ReadBlock(10, block);
  EXPECT_EQ(block.Rows(), 2);
  EXPECT_EQ(block.Text(0, 0), "1");
}

TEST_F(SqlBatchRunnerTest, ALongTextWhoseChunkEndsInsideACharacterIsShownWhole) {
  // The window's result views open their connections so.
  auto connection = Sides()[1].connect();
  connection->Close();
  SetOptionValue(connection->SpecificOptions, "WholeLongTexts", "True");
  connection->Open();
  connection->ExecSQL("create table notes (id int, body nvarchar(max))");
  // U+1F600 is a surrogate pair; after one UTF-16 unit of "a", one pair straddles the end of the
  // server's first 64 KB chunk.
  std::string body = "a";
  for (int i = 0; i < 20000; ++i) body += "\xF0\x9F\x98\x80";
  connection->ExecSQL("insert into notes values (1, :body)", {{"body", TParamValue::Text(body)}});
  TSqlBatchRunner runner(*connection);
  runner.Start("set nocount on\nGO\nselect id, body from notes\nGO\nselect body, id from notes order by id");
  TSqlStatementOutcome outcome;
  ASSERT_TRUE(runner.Step(outcome));
  ASSERT_TRUE(runner.Step(outcome));
  EXPECT_EQ(outcome.RowsRead, (std::vector<int64_t>{1})) << "an earlier result is read through";
  ASSERT_TRUE(runner.Step(outcome));
  ASSERT_TRUE(outcome.ReturnsRows);
  ASSERT_EQ(runner.Fields().size(), 2u);
  EXPECT_EQ(runner.Fields()[0].name, "body");
  TResultBlock block;
  runner.ReadBlock(10, block);
  ASSERT_EQ(block.Rows(), 1);
  EXPECT_TRUE(block.Text(0, 0) == body) << "the text differs or is cut";
  EXPECT_EQ(block.Text(0, 1), "1");
}

TEST_F(SqlBatchRunnerTest, PrintMessagesReachTheRunner) {
  auto connection = Sides()[1].connect();
  TSqlBatchRunner runner(*connection);
  runner.Start("PRINT 'first'\nPRINT 'second'");
  TSqlStatementOutcome outcome;
  ASSERT_TRUE(runner.Step(outcome));
  EXPECT_EQ(runner.TakeNotices(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(runner.TakeNotices().empty()) << "taken once";
}

TEST_F(SqlBatchRunnerTest, CancelFromAnotherThreadEndsALongQueryAndTheConnectionGoesOn) {
  // One aggregate over billions of rows: no row comes before the end, so the server must take the
  // cancel while it computes.
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto connection = side.connect();
    connection->ExecSQL("create table t (a int)");
    connection->ExecSQL("insert into t values (1),(2),(3),(4),(5),(6),(7),(8),(9),(10),(11),(12),(13),(14),(15),(16)");
    TSqlBatchRunner runner(*connection);
    runner.Start("select count(*) from t a, t b, t c, t d, t e, t f, t g, t h");
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    std::thread worker([&] {
      try {
        TSqlStatementOutcome outcome;
        started = true;
        runner.Step(outcome);
        TResultBlock block;
        while (runner.ReadBlock(1000, block)) {}
      } catch (const EStatementCancelled&) {
        cancelled = true;
      }
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    runner.Cancel();
    worker.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(QueryRows(*connection, "select count(*) from t"), (Rows{{"16"}})) << "the connection goes on";
  }
}

TEST(ResultBlockStoreTest, BlocksGoToTheFileAndOnlyAFewStayInMemory) {
  TResultBlockStore store(/*cachedBlocks=*/3);
  for (int b = 0; b < 20; ++b) {
    TResultBlock block(3);
    for (int r = 0; r < 50; ++r) {
      const std::string id = std::to_string(b * 50 + r);
      block.AddRow({id.c_str(), r % 2 == 0 ? nullptr : "", "\x01\x02"});
    }
    store.Append(std::move(block));
    EXPECT_LE(store.CachedBlocks(), 3u);
  }
  ASSERT_EQ(store.Rows(), 1000);
  // Back to the start and forth again: every row reads as it was stored.
  for (int64_t row : {0, 1, 499, 998, 999, 50, 0}) {
    int inBlock = 0;
    const TResultBlock& block = store.BlockOf(row, inBlock);
    EXPECT_EQ(block.Text(inBlock, 0), std::to_string(row));
    EXPECT_EQ(block.IsNull(inBlock, 1), row % 2 == 0);
    EXPECT_EQ(block.Text(inBlock, 1), "");
    EXPECT_EQ(block.Text(inBlock, 2), std::string_view("\x01\x02", 2));
  }
  EXPECT_LE(store.CachedRows(), 150);
  EXPECT_THROW({ int r; store.BlockOf(1000, r); }, std::out_of_range);
}

}  // namespace
}  // namespace quarrow::test
