// Tables of a tables-to-tables session converted at once, each over connections of its own: the
// same rows land, the same items fail, and the log reads item by item as one at a time would.
#include <gmock/gmock.h>

#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"
#include "platform/TextUtil.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ParallelItemsTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    TDBImportSettings::Instance().BulkBatchRows = 50;  // several batches per table
    for (const char* t : {"t1", "t2", "t3", "t4", "t5", "t6"}) {
      Source(std::string("create table ") + t + " (id integer primary key, v text, d text)");
      Source(std::string("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) insert into ") +
             t + " select i, 'Ünï ' || i, case when i % 97 = 0 then 'not a date' else '2024-01-02' end from n");
    }
    tables_ = {"t1", "t2", "t3", "t4", "t5", "t6"};
  }

  void MakeTargets() {
    Target("if object_id('dbo.t3_refs') is not null drop table dbo.t3_refs");
    for (const std::string& t : tables_) {
      Target("if object_id('dbo." + t + "') is not null drop table dbo." + t);
    }
    Target("create table dbo.t1 (id int, v nvarchar(20), d date)");
    Target("create table dbo.t2 (id int, v nvarchar(20), d date)");
    // t3 cannot be emptied for Replace: a row of another table refers to the row it holds.
    Target("create table dbo.t3 (id int primary key, v nvarchar(20), d date)");
    Target("insert into dbo.t3 values (0, 'old', NULL)");
    Target("create table dbo.t3_refs (t3_id int references dbo.t3 (id))");
    Target("insert into dbo.t3_refs values (0)");
    Target("create table dbo.t5 (id int, v nvarchar(20), d date)");
    Target("create table dbo.t6 (id int, v nvarchar(20), d date)");
    // t4 is created from its source.
  }

  std::string Session(const std::string& maps, const std::string& name = "tables.ula") {
    return WriteSession(name, "TableSetToTableSet",
                        "SourceSchema=main\r\nSelectedItems=t1,t2,t3,t4,t5,t6\r\nDestSchema=dbo\r\nTableMaps=" + maps +
                            "\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
  }
  std::string AllTables() { return "-1;t1;t1|-1;t2;t2|-1;t3;t3|-1;t4;To Be Created|-1;t5;t5|-1;t6;t6"; }

  RunOutcome Run(const std::string& path, int parallel) {
    return RunSessionInLanes(path, parallel);
  }

  Rows Landed() {
    Rows all;
    for (const std::string& t : tables_) {
      Rows rows = TargetRows("select '" + t + "', count(*), min(id), max(id), sum(id) from dbo." + t);
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  std::vector<std::string> tables_;
};

// "Elapsed: 00:00:01" may differ between runs; the rest of every line may not.
std::string WithoutTimes(std::string log) {
  size_t at = 0;
  while ((at = log.find("Elapsed: ", at)) != std::string::npos) {
    log.replace(at + 9, 8, "hh:mm:ss");
    at += 9;
  }
  return log;
}

TEST_F(ParallelItemsTest, ItemsAtOnceLandWhatOneAtATimeLandsAndLogInItemOrder) {
  MakeTargets();
  RunOutcome one = Run(Session(AllTables(), "one.ula"), 1);
  Rows landedOne = Landed();
  MakeTargets();
  RunOutcome three = Run(Session(AllTables(), "three.ula"), 3);
  Rows landedThree = Landed();

  ASSERT_EQ(three.items.size(), 6u) << three.log;
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(three.items[i].Name, one.items[i].Name);
    EXPECT_EQ(three.items[i].Result, one.items[i].Result);
    EXPECT_EQ(three.items[i].Records, one.items[i].Records);
  }
  EXPECT_EQ(three.items[2].Result, "Failed");
  EXPECT_EQ(three.items[0].Result, "Partly");  // rows 97, 194 and 291 have no date
  EXPECT_EQ(three.items[0].Records, 297);
  EXPECT_EQ(three.totalConverted, one.totalConverted);
  EXPECT_EQ(landedThree, landedOne);

  EXPECT_THAT(three.log, HasSubstr("Converting up to 3 tables at once\n"));
  EXPECT_THAT(one.log, Not(HasSubstr("at once")));
  std::string log = three.log;
  log.erase(log.find("Converting up to 3 tables at once\n"), 34);
  EXPECT_EQ(WithoutTimes(ReplaceAll(log, "three.ula", "one.ula")), WithoutTimes(one.log));
  // The lanes' working copies of the session are not among the recent files.
  for (const std::string& file : factory->LoadSession(dir.File("one.ula"))->RecentFiles()) {
    EXPECT_THAT(file, Not(HasSubstr("quarrow-run.")));
  }
}

TEST_F(ParallelItemsTest, ItemsSharingADestinationTableGoOneAtATime) {
  // t1 and t2 both load dbo.t1 with Replace ("LoadType=0" of a tables session): one at a time,
  // t2 replaces what t1 wrote; at once, the two could interleave.
  MakeTargets();
  Source("update t2 set v = 'two'");
  std::string path = Session("-1;t1;t1|-1;t2;T1");
  std::string text = ReadBytes(path);
  text.replace(text.find("SelectedItems=t1,t2,t3,t4,t5,t6"), 31, "SelectedItems=t1,t2");
  WriteBytes(path, text);
  RunOutcome outcome = Run(path, 4);
  EXPECT_THAT(outcome.log, Not(HasSubstr("at once")));
  ASSERT_EQ(outcome.items.size(), 2u) << outcome.log;
  EXPECT_EQ(TargetRows("select v, count(*) from dbo.t1 group by v"), (Rows{{"two", "297"}}));
}

TEST_F(ParallelItemsTest, LanesThatCannotLogOnAreLeftOut) {
  // A server that takes two connections: the application's own and one more.
  TdsTestServer limited({"--max-connections", "2"});
  TargetConnection().Close();
  PointAtTestServer(TargetConnection(), limited);
  TargetConnection().Open();
  MakeTargets();
  RunOutcome outcome = Run(Session(AllTables()), 4);
  EXPECT_THAT(outcome.log, HasSubstr("Converting up to 2 tables at once\n"));
  ASSERT_EQ(outcome.items.size(), 6u) << outcome.log;
  EXPECT_EQ(outcome.items[2].Result, "Failed");
  EXPECT_EQ(outcome.totalConverted, 297 * 4 + 300);
  EXPECT_EQ(TargetRows("select count(*) from dbo.t4"), (Rows{{"300"}}));
}

TEST_F(ParallelItemsTest, StopEndsTheRunningItemsAndStartsNoOther) {
  for (const std::string& t : tables_) {
    Source("with recursive n(i) as (select 301 union all select i + 1 from n where i < 5000) insert into " + t +
           " select i, 'n', '2024-01-02' from n");
  }
  MakeTargets();
  std::string path = Session("-1;t1;t1|-1;t2;t2|-1;t4;To Be Created|-1;t5;t5|-1;t6;t6");
  std::string text = ReadBytes(path);
  text.replace(text.find("SelectedItems=t1,t2,t3,t4,t5,t6"), 31, "SelectedItems=t1,t2,t4,t5,t6");
  WriteBytes(path, text);
  RunOutcome outcome = RunSession(path, [](TConvertSessionExecutor& executor) {
    executor.ParallelItems = 2;
    // The first look at the run (an item ended, or a quarter second passed) asks it to stop.
    executor.WhileWaiting = [&executor] { executor.Stop(); };
  });
  ASSERT_GE(outcome.items.size(), 1u) << outcome.log;
  EXPECT_LT(outcome.items.size(), 5u) << outcome.log;
  EXPECT_THAT(outcome.log, HasSubstr("Converted " + std::to_string(outcome.items.size()) + " tables\n"));
  // What the items report is what landed, item by item.
  int total = 0;
  for (const TItemResult& item : outcome.items) {
    SCOPED_TRACE(item.Name);
    const std::string table = item.Name.substr(item.Name.find('.') + 1);
    EXPECT_EQ(TargetRows("select count(*) from dbo." + table), (Rows{{std::to_string(item.Records)}}));
    total += item.Records;
  }
  EXPECT_EQ(outcome.totalConverted, total);
}

}  // namespace
}  // namespace quarrow::test
