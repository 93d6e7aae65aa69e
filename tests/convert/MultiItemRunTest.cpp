// Sessions of several tables through the session executor: one item's failure does not stop
// the others, and the summary names the failed items.
#include <gmock/gmock.h>

#include "convert/ConvertFixture.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

class MultiItemRunTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    for (const char* t : {"a", "b", "c"}) {
      Source(std::string("create table ") + t + " (id integer, v text)");
      Source(std::string("insert into ") + t + " values (1, 'one'), (2, 'two')");
    }
    Target("create table dbo.a (id int, v nvarchar(10))");
    Target("create table dbo.c (id int, v nvarchar(10))");
  }

  std::string TablesSession() {
    std::string path = dir.File("tables.ula");
    WriteBytes(path,
               "[Load]\r\nConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
               "SourceSchema=main\r\nSelectedItems=a,b,c\r\nDestSchema=dbo\r\nTableMaps=-1;a;a|-1;b;b|-1;c;c\r\n"
               "LoadType=0\r\nErrorsToAllow=0\r\n");
    return path;
  }
};

TEST_F(MultiItemRunTest, AFailedItemIsReportedAndTheOthersRun) {
  RunOutcome outcome = RunSession(TablesSession());
  ASSERT_TRUE(outcome.executed);
  ASSERT_EQ(outcome.items.size(), 3u);
  EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
  EXPECT_EQ(outcome.items[1].Result, "Failed");
  EXPECT_EQ(outcome.items[2].Result, "Success");
  EXPECT_THAT(outcome.log, HasSubstr("Convert Failed\nConvertSessionExecutor.Convert GridDataConverter.Execute Exception\n"));
  EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: 4\nEnd Convert\nTotal 3 tables\nConverted 3 tables\n"
                                     "Succeeded 2 tables\nFailed (partly) 1 tables\nFailed (partly) tables:\nb\n"));
  EXPECT_EQ(TargetRows("select count(*) from dbo.a"), (Rows{{"2"}}));
  EXPECT_EQ(TargetRows("select count(*) from dbo.c"), (Rows{{"2"}}));
}

TEST_F(MultiItemRunTest, StopDuringTheSecondItemStartsNoFurtherItem) {
  Target("create table dbo.b (id int, v nvarchar(10))");
  RunOutcome outcome = RunSession(TablesSession(), [](TConvertSessionExecutor& executor) {
    executor.Converter().ProcessMessages = [&executor] {
      if (executor.Results.size() == 1) executor.Stop();
    };
  });
  ASSERT_EQ(outcome.items.size(), 2u);
  EXPECT_EQ(outcome.items[1].Result, "Partly");
  EXPECT_THAT(outcome.log, HasSubstr("Converted 2 tables\n"));
  EXPECT_EQ(TargetRows("select count(*) from dbo.c"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace quarrow::test
