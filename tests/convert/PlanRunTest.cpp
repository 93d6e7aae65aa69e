// A run plan runs on its own: the session it was compiled from may be gone, and lanes of items at
// once share the plan instead of a copy of the session on disk.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "convert/ConvertFixture.h"
#include "session/URunPlan.h"

namespace quarrow::test {
namespace {

// TMPDIR pointed elsewhere for a scope, then as it was.
class TempFolderVariable {
 public:
  explicit TempFolderVariable(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~TempFolderVariable() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TempFolderVariable(const TempFolderVariable&) = delete;
  TempFolderVariable& operator=(const TempFolderVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

class PlanRunTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    for (const char* t : {"p1", "p2", "p3"}) {
      Source(std::string("create table ") + t + " (id integer primary key, v text)");
      Source(std::string("with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) insert into ") +
             t + " select i, 'row ' || i from n");
      Target(std::string("if object_id('dbo.") + t + "') is not null drop table dbo." + t);
    }
    Target("create table dbo.p1 (id int, v nvarchar(20))");
  }

  // p1 exists; p2 and p3 are created from their sources.
  std::string TablesSession() {
    return WriteSession("plan.ula", "TableSetToTableSet",
                        "SourceSchema=main\r\nSelectedItems=p1,p2,p3\r\nDestSchema=dbo\r\n"
                        "TableMaps=-1;p1;p1|-1;p2;To Be Created|-1;p3;To Be Created\r\nLoadType=Replace\r\n");
  }

  // The plan of `path`, compiled from a session that is freed before the plan runs.
  TRunPlan PlanOf(const std::string& path, TRunContext& context) {
    std::unique_ptr<TConvertSession> session = factory->LoadSession(path, &context);
    return CompileRunPlan(*session);
  }

  struct PlanOutcome {
    bool executed = false;
    std::vector<TItemResult> items;
    int total = 0;
  };

  PlanOutcome RunPlan(TRunPlan plan, TRunContext& context, int lanes) {
    TLogConvertOutputer outputer;
    outputer.SetLogFile(dir.File("plan.log"));
    TConvertSessionExecutor executor;
    executor.SetOutputer(&outputer);
    executor.SetPlan(std::move(plan), context);
    executor.ParallelItems = lanes;
    PlanOutcome outcome;
    outcome.executed = executor.Execute();
    outcome.items = executor.Results;
    outcome.total = executor.TotalConverted;
    return outcome;
  }

  static Rows Landed() {
    return TargetRows(
        "select 'p1', count(*), sum(id) from dbo.p1 union all select 'p2', count(*), sum(id) from dbo.p2 "
        "union all select 'p3', count(*), sum(id) from dbo.p3");
  }
};

TEST_F(PlanRunTest, APlanRunsWithoutTheSessionItCameFrom) {
  std::unique_ptr<TRunContext> context = NewRunContext();
  TRunPlan plan = PlanOf(TablesSession(), *context);
  ASSERT_EQ(plan.ItemCount(), 3);
  PlanOutcome outcome = RunPlan(std::move(plan), *context, 1);
  ASSERT_TRUE(outcome.executed);
  ASSERT_EQ(outcome.items.size(), 3u);
  for (const TItemResult& item : outcome.items) {
    SCOPED_TRACE(item.Name);
    EXPECT_EQ(item.Result, "Success");
    EXPECT_EQ(item.Records, 40);
  }
  EXPECT_EQ(outcome.total, 120);
  EXPECT_EQ(Landed(), (Rows{{"p1", "40", "820"}, {"p2", "40", "820"}, {"p3", "40", "820"}}));
  EXPECT_EQ(context->TablesCreated(), 2);
}

TEST_F(PlanRunTest, LanesRunThePlanWithoutATemporarySessionFile) {
  // A temporary folder that cannot be made: nothing of the run may need one.
  const std::string noTemp = dir.File("no-such-folder");
  TempFolderVariable tmp(noTemp);
  std::unique_ptr<TRunContext> context = NewRunContext();
  TRunPlan plan = PlanOf(TablesSession(), *context);
  PlanOutcome outcome = RunPlan(std::move(plan), *context, 3);
  ASSERT_TRUE(outcome.executed);
  ASSERT_EQ(outcome.items.size(), 3u);
  for (const TItemResult& item : outcome.items) EXPECT_EQ(item.Result, "Success") << item.Name;
  EXPECT_EQ(Landed(), (Rows{{"p1", "40", "820"}, {"p2", "40", "820"}, {"p3", "40", "820"}}));
  EXPECT_FALSE(std::filesystem::exists(noTemp));
}

}  // namespace
}  // namespace quarrow::test
