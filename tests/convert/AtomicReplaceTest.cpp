// [DBImport] AtomicReplace: a Replace that does not run to its end leaves the destination exactly as
// it was; one that does leaves exactly the new rows. Both write paths, against the TDS test server.
#include <gmock/gmock.h>

#include <filesystem>

#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

// The write path of a case: rows per bulk batch, 0 for one statement per row.
struct WritePath {
  const char* name;
  int batchRows;
};
const WritePath kPaths[] = {{"row by row", 0}, {"bulk batches of 3", 3}};

class AtomicReplaceTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    Source("create table data (id text, v text)");
    Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) "
           "insert into data select i, 'new ' || i from n");
  }
  void TearDown() override {
    TDBImportSettings& settings = TDBImportSettings::Instance();
    settings.AtomicReplace = false;
    settings.BulkBatchRows = TDBImportSettings::kDefaultBulkBatchRows;
    ConvertFixture::TearDown();
  }

  // The destination with three old rows; a connection a lost one left closed is opened again.
  // `referenced`: another table's foreign key refers to it, so that it cannot be truncated.
  void ResetTarget(bool referenced = false) {
    TUniConnection& target = TargetConnection();
    target.Close();
    target.Open();
    Target("drop table if exists dbo.child");
    Target("drop table if exists dbo.t");
    Target(std::string("create table dbo.t (id int") + (referenced ? " primary key" : "") + ", v nvarchar(10))");
    Target("insert into dbo.t values (1, 'old'), (2, 'old'), (3, 'old')");
    if (referenced) Target("create table dbo.child (pid int, foreign key (pid) references dbo.t (id))");
  }

  // The log of the run starts empty, so that what it says is this run's.
  std::string Session(int errorsToAllow) {
    std::filesystem::remove(dir.File("t.uld.log"));
    return WriteSession("t.uld", "TableToTable",
                        "SourceSchema=main\r\nSourceTable=data\r\nDestSchema=dbo\r\nDestTable=t\r\nLoadType=1\r\n"
                        "ErrorsToAllow=" + std::to_string(errorsToAllow) + "\r\n");
  }

  static int64_t Count(const std::string& where) {
    return std::stoll(TargetRows("select count(*) from dbo.t where " + where).at(0).at(0));
  }
};

TEST_F(AtomicReplaceTest, TheTableHoldsEitherItsOldRowsOrExactlyTheNewOnes) {
  struct Case {
    const char* name;
    bool atomic;
    int errorsToAllow;
    std::vector<std::string> sourceChanges;
    int stopAfter = 0;        // records after which the run is told to stop (0: never)
    int disconnectAfter = 0;  // data-changing statements after which the server drops the load's connection
    const char* result = "";
    int newRows = 0;          // rows of the load in the table afterwards; -1: some, fewer than read
    bool oldRowsKept = false;
    const char* logText = "";
    int deadlockAfter = 0;    // data-changing statements after which the server picks the load as a deadlock victim
    int sourceRows = 10;
    bool referenced = false;  // emptied by DELETE, as a foreign key forbids TRUNCATE
  } cases[] = {
      {"every row lands", true, 5, {}, 0, 0, "Success", 10, false},
      {"a row the server refuses within the limit goes to the bad-row file and the rest commits", true, 5,
       {"update data set v = 'far too long' where id = '4'"}, 0, 0, "Partly", 9, false, "Please see the Bad File:"},
      {"row errors beyond the limit roll the load back", true, 1,
       {"update data set v = 'far too long' where id in ('4', '6')"}, 0, 0, "Failed", 0, true,
       "Maxinum error count (1) exceeded."},
      {"a table emptied by DELETE gets its rows back", true, 1,
       {"update data set v = 'far too long' where id in ('4', '6')"}, 0, 0, "Failed", 0, true,
       "Maxinum error count (1) exceeded.", 0, 10, true},
      {"a table emptied by DELETE takes the new rows", true, 5, {}, 0, 0, "Success", 10, false, "", 0, 10, true},
      {"a statement the server ends by rolling its transaction back fails the load", true, 5, {}, 0, 0, "Failed", 0,
       true, "The target rolled back the transaction of this load", 6},
      {"a stop rolls the load back", true, 5, {}, 5, 0, "Failed", 0, true, "was rolled back"},
      // Past the row path's commit interval (1000 rows): no commit on the way.
      {"a stop after thousands of rows rolls them all back", true, 5, {}, 2100, 0, "Failed", 0, true,
       "was rolled back", 0, 2500},
      {"a lost connection leaves the old rows", true, 5, {}, 0, 6, "Failed", 0, true, "connection"},
      {"without the setting a stop keeps the rows written", false, 5, {}, 5, 0, "Partly", -1, false},
      {"without the setting errors beyond the limit keep the rows written", false, 1,
       {"update data set v = 'far too long' where id in ('4', '6')"}, 0, 0, "Partly", -1, false},
      // No record follows the failing ones: the limit is found after the last record (on the bulk
      // path, when the last batch is sent).
      {"errors beyond the limit in the last rows roll the load back", true, 1,
       {"update data set v = 'far too long' where id in ('9', '10')"}, 0, 0, "Failed", 0, true,
       "Maxinum error count (1) exceeded."},
      {"values beyond the limit that cannot be read as numbers in the last rows roll the load back", true, 1,
       {"update data set id = 'nine' where id in ('9', '10')"}, 0, 0, "Failed", 0, true,
       "Maxinum error count (1) exceeded."},
      {"without the setting errors beyond the limit in the last rows keep the rows written", false, 1,
       {"update data set v = 'far too long' where id in ('9', '10')"}, 0, 0, "Partly", 8, false,
       "Maxinum error count (1) exceeded."},
      {"without the setting values beyond the limit that cannot be read in the last rows keep the rows written", false,
       1, {"update data set id = 'nine' where id in ('9', '10')"}, 0, 0, "Partly", 8, false,
       "Maxinum error count (1) exceeded."},
  };
  for (const WritePath& path : kPaths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path.name) + ": " + c.name);
      Source("delete from data");
      Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
             std::to_string(c.sourceRows) + ") insert into data select i, 'new ' || i from n");
      for (const std::string& sql : c.sourceChanges) Source(sql);
      ResetTarget(c.referenced);
      TDBImportSettings::Instance().AtomicReplace = c.atomic;
      TDBImportSettings::Instance().BulkBatchRows = path.batchRows;
      if (c.deadlockAfter > 0) Target("DBCC TDSTEST_DEADLOCK(" + std::to_string(c.deadlockAfter) + ")");
      if (c.disconnectAfter > 0) Target("DBCC TDSTEST_DISCONNECT(" + std::to_string(c.disconnectAfter) + ")");
      RunOutcome outcome = RunSession(Session(c.errorsToAllow), [&c](TConvertSessionExecutor& executor) {
        if (c.stopAfter == 0) return;
        executor.Converter().ProcessMessages = [&executor, &c] {
          if (executor.Converter().RecordsInLoop + 1 >= c.stopAfter) executor.Stop();
        };
      });
      if (c.disconnectAfter > 0) {
        TargetConnection().Close();
        TargetConnection().Open();
      }
      ASSERT_EQ(outcome.items.size(), 1u);
      EXPECT_EQ(outcome.items[0].Result, c.result) << outcome.log;
      EXPECT_THAT(outcome.log, HasSubstr(c.logText));
      const int64_t written = Count("v like 'new%'");
      // The counts say what the table holds.
      EXPECT_EQ(outcome.items[0].Records, written) << outcome.log;
      EXPECT_EQ(outcome.totalConverted, written);
      if (c.newRows >= 0) {
        EXPECT_EQ(written, c.newRows);
      } else {
        EXPECT_GT(written, 0);
        EXPECT_LT(written, c.sourceRows);
      }
      EXPECT_EQ(Count("v = 'old'"), c.oldRowsKept ? 3 : 0);
      EXPECT_EQ(Count("1 = 1"), written + (c.oldRowsKept ? 3 : 0));
    }
  }
}

TEST_F(AtomicReplaceTest, SimilarTablesIntoOneTableCommitOrRollBackTogether) {
  for (const char* t : {"jan", "feb", "mar"}) {
    Source(std::string("create table ") + t + " (id text, v text)");
    Source(std::string("insert into ") + t + " values ('1', 'new " + t + "'), ('2', 'new " + t + "')");
  }
  Source("insert into feb values ('3', 'new feb')");
  struct Case {
    const char* name;
    const char* sourceChange;
    const char* result;  // of every item
    int newRows;
  } cases[] = {
      {"all tables load", "", "Success", 7},
      {"the second table reaches the error limit", "update feb set v = 'far too long' where id <> '3'", "Failed", 0},
      {"the last rows of the second table pass the error limit", "update feb set v = 'far too long' where id <> '1'",
       "Failed", 0},
      {"the last rows of the last table pass the error limit", "update mar set v = 'far too long'", "Failed", 0},
  };
  TDBImportSettings::Instance().AtomicReplace = true;
  // Tables asked to convert at once still load one after the other into their shared table.
  for (const int lanes : {1, 3}) {
  for (const WritePath& path : kPaths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(lanes) + " at once: " + c.name);
      for (const char* t : {"jan", "feb", "mar"}) Source(std::string("update ") + t + " set v = 'new " + t + "'");
      if (*c.sourceChange != '\0') Source(c.sourceChange);
      ResetTarget();
      TDBImportSettings::Instance().BulkBatchRows = path.batchRows;
      const std::string session =
          WriteSession("t.uls", "TableSetToTable",
                       "SourceSchema=main\r\nSelectedItems=jan,feb,mar\r\nDestSchema=dbo\r\nDestTable=t\r\n"
                       "LoadType=1\r\nDestFields=id;int;;|v;nvarchar;;\r\nErrorsToAllow=1\r\n");
      RunOutcome outcome = RunSessionInLanes(session, lanes);
      ASSERT_EQ(outcome.items.size(), 3u);
      int counted = 0;
      for (const auto& item : outcome.items) {
        EXPECT_EQ(item.Result, c.result) << outcome.log;
        counted += item.Records;
      }
      const int64_t written = Count("v like 'new%'");
      EXPECT_EQ(written, c.newRows);
      EXPECT_EQ(counted, written);
      EXPECT_EQ(outcome.totalConverted, written);
      EXPECT_EQ(Count("v = 'old'"), c.newRows > 0 ? 0 : 3);
    }
  }
  }
}

TEST_F(AtomicReplaceTest, TablesConvertedAtOnceCountOnlyTheRowsTheirTablesKeep) {
  Source("create table jan (id text, v text)");
  Source("insert into jan values ('1', 'new jan'), ('2', 'new jan')");
  Source("create table feb (id text, v text)");
  Source("insert into feb values ('1', 'new feb'), ('2', 'far too long'), ('3', 'far too long')");
  TDBImportSettings::Instance().AtomicReplace = true;
  for (const int lanes : {1, 2}) {
    for (const WritePath& path : kPaths) {
      SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(lanes) + " at once");
      TDBImportSettings::Instance().BulkBatchRows = path.batchRows;
      for (const char* t : {"jan", "feb"}) {
        Target(std::string("drop table if exists dbo.") + t);
        Target(std::string("create table dbo.") + t + " (id int, v nvarchar(10))");
        Target(std::string("insert into dbo.") + t + " values (9, 'old')");
      }
      std::filesystem::remove(dir.File("t.ula.log"));
      // Tables-to-tables sessions write "0" for a Replace.
      const std::string session =
          WriteSession("t.ula", "TableSetToTableSet",
                       "SourceSchema=main\r\nSelectedItems=jan,feb\r\nDestSchema=dbo\r\n"
                       "TableMaps=-1;jan;jan|-1;feb;feb\r\nLoadType=0\r\nErrorsToAllow=1\r\n");
      RunOutcome outcome = RunSessionInLanes(session, lanes);
      ASSERT_EQ(outcome.items.size(), 2u);
      if (lanes > 1) {
        EXPECT_THAT(outcome.log, HasSubstr("Converting up to 2 tables at once"));
      }
      EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
      EXPECT_EQ(outcome.items[0].Records, 2);
      EXPECT_EQ(outcome.items[1].Result, "Failed") << outcome.log;
      EXPECT_EQ(outcome.items[1].Records, 0);
      EXPECT_EQ(outcome.totalConverted, 2);
      EXPECT_EQ(TargetRows("select id, v from dbo.feb"), (Rows{{"9", "old"}}));
      EXPECT_EQ(TargetRows("select count(*) from dbo.jan where v = 'new jan'"), (Rows{{"2"}}));
    }
  }
}

}  // namespace
}  // namespace quarrow::test
