// A run on one thread watched and steered from another: a Stop from a second thread ends the run
// as a stop (also one waiting in a long statement), the progress snapshot shows the run's counts
// as they grow, the observer hears every item and log line, and log appenders come and go while
// the run logs.
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "engine/UDBImportSettings.h"
#include "base/ULog.h"
#include "convert/ConvertFixture.h"
#include "platform/TextUtil.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// TearDown puts the process-wide BulkBatchRows back to its default, because the tests below change
// that singleton and it would otherwise carry into later tests.
class RunThreadsFixture : public ConvertFixture {
 protected:
  void TearDown() override {
    TDBImportSettings::Instance().BulkBatchRows = TDBImportSettings::kDefaultBulkBatchRows;
    ConvertFixture::TearDown();
  }

  // Source and target tables `name` (id, v) with `rows` rows in the source.
  static void BigTable(const std::string& name, int rows) {
    // id has no primary key in either table, so rows are only counted, never checked for
    // uniqueness.
    Source("create table " + name + " (id integer, v text)");
    Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
           ") insert into " + name + " select i, 'row ' || i from n");
    Target("create table dbo." + name + " (id int, v nvarchar(20))");
  }

  // A one-table session with LoadType=0 and no errors allowed.
  std::string TableSession(const std::string& table) {
    return WriteSession(table + ".uld", "TableToTable",
                        "SourceSchema=main\r\nSourceTable=" + table + "\r\nDestSchema=dbo\r\nDestTable=" + table +
                            "\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
  }

  // For {t1, t2} this builds SelectedItems=t1,t2 and TableMaps=-1;t1;t1|-1;t2;t2, each table
  // loading the same-named dbo table, with LoadType=1.
  std::string TablesSession(const std::vector<std::string>& tables) {
    std::string selected;
    std::string maps;
    for (const std::string& t : tables) {
      selected += (selected.empty() ? "" : ",") + t;
      maps += (maps.empty() ? "-1;" : "|-1;") + t + ";" + t;
    }
    return WriteSession("tables.ula", "TableSetToTableSet",
                        "SourceSchema=main\r\nSelectedItems=" + selected + "\r\nDestSchema=dbo\r\nTableMaps=" + maps +
                            "\r\nLoadType=1\r\nErrorsToAllow=0\r\n");
  }

  // Reads the first cell of the first row; .at throws if the query returned nothing.
  static long long TargetCount(const std::string& table) {
    return std::stoll(TargetRows("select count(*) from dbo." + table).at(0).at(0));
  }

  // Runs the session on this thread while `alongside` runs on a second thread with the executor;
  // the second thread has ended before the executor goes. The log comes without time stamps.
  RunOutcome RunAlongside(const std::string& path, const std::function<void(TConvertSessionExecutor&)>& alongside,
                          const std::function<void(TConvertSessionExecutor&)>& before = {},
                          const std::function<void(TConvertSessionExecutor&)>& after = {}) {
    std::unique_ptr<TRunContext> context = NewRunContext();
    std::unique_ptr<TConvertSession> session = factory->LoadSession(path, context.get());
    TLogConvertOutputer outputer;
    // The outputer appends, and the log is compared below, so a file left by a run before would
    // add its lines.
    std::remove((path + ".log").c_str());  // a run before appended to it
    outputer.SetLogFile(path + ".log");
    TConvertSessionExecutor executor;
    executor.SetOutputer(&outputer);
    executor.SetSession(session.get());
    if (before) before(executor);
    // The thread captures executor, and alongside by reference, so it must be joined before either
    // leaves scope.
    std::thread second([&] { alongside(executor); });
    RunOutcome outcome;
    outcome.executed = executor.Execute();
    second.join();
    // after runs once the second thread is joined, so it reads the final progress snapshot on this
    // thread.
    if (after) after(executor);
    outcome.items = executor.Results;
    outcome.totalConverted = executor.TotalConverted;
    for (const std::string& line : SplitLines(TryReadFileBytes(path + ".log").value_or(""))) {
      if (line.empty()) continue;
      // Lines that start with '[' and are longer than 26 characters lose their first 26
      // characters, the time stamp. Shorter lines are kept whole.
      outcome.log += (line.size() > 26 && line[0] == '[' ? line.substr(26) : line) + "\n";
    }
    return outcome;
  }
};

// Waits on the second thread until `ready` holds for the run's progress (or the run ended).
void AwaitProgress(const TConvertSessionExecutor& executor, const std::function<bool(const TProgressValues&)>& ready) {
  // Polls every 2 ms. It also returns once the state is Ended, so a run that finishes before the
  // condition holds cannot keep the thread waiting forever.
  for (;;) {
    const TProgressValues now = executor.Progress().Read();
    if (ready(now) || now.State == TRunState::Ended) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

using RunStopTest = RunThreadsFixture;

TEST_F(RunStopTest, AStopFromAnotherThreadEndsTheRunWithTheStoredRowsCounted) {
  constexpr int kRows = 100000;
  BigTable("big", kRows);
  struct Case {
    const char* name;
    int bulkBatchRows;
  } cases[] = {{"one row at a time", 0}, {"bulk batches", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is emptied so the second case counts only its own rows.
    Target("truncate table dbo.big");
    TDBImportSettings::Instance().BulkBatchRows = c.bulkBatchRows;
    TProgressValues end;
    RunOutcome outcome = RunAlongside(
        TableSession("big"),
        [](TConvertSessionExecutor& executor) {
          // The stop comes after at least 2000 rows are written, well short of 100000, so the item
          // must end as Partly.
          AwaitProgress(executor, [](const TProgressValues& p) { return p.ItemWritten >= 2000; });
          executor.Stop();
        },
        {}, [&end](TConvertSessionExecutor& executor) { end = executor.Progress().Read(); });
    ASSERT_TRUE(outcome.executed) << outcome.log;
    ASSERT_EQ(outcome.items.size(), 1u) << outcome.log;
    const long long stored = TargetCount("big");
    EXPECT_EQ(outcome.items[0].Result, "Partly") << outcome.log;
    // In both write modes the item's reported records must equal the rows actually stored, and so
    // must RunWritten in the final snapshot.
    EXPECT_EQ(outcome.items[0].Records, stored) << outcome.log;
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, kRows) << "the run ended before the stop";
    EXPECT_THAT(outcome.log, HasSubstr("Stopped\n"));
    EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: " + std::to_string(stored) + "\nEnd Convert\n"));
    EXPECT_THAT(outcome.log, Not(HasSubstr("Convert Failed")));
    EXPECT_EQ(end.State, TRunState::Ended);
    EXPECT_EQ(end.RunWritten, stored);
  }
}

TEST_F(RunStopTest, AStopEndsAStatementThatKeepsTheRunWaiting) {
  // A view of a billion rows: its first rows come at once, counting them takes far longer than
  // the test, and the run counts before it reads.
  BigTable("big", 1000);
  // Three copies of 1000 rows cross-joined give 10^9 rows.
  Source("create view sorted as select a.id, a.v from big a, big b, big c");
  const std::string path = WriteSession("sorted.uld", "TableToTable",
                                        "SourceSchema=main\r\nSourceTable=sorted\r\nDestSchema=dbo\r\n"
                                        "DestTable=big\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
  RunOutcome outcome = RunAlongside(path, [](TConvertSessionExecutor& executor) {
    // Once the item has begun (a stop before it would leave it not started).
    AwaitProgress(executor, [](const TProgressValues& p) { return p.ItemsRunning == 1; });
    executor.Stop();
  });
  ASSERT_TRUE(outcome.executed) << outcome.log;
  ASSERT_EQ(outcome.items.size(), 1u) << outcome.log;
  EXPECT_EQ(outcome.items[0].Result, "Partly") << outcome.log;
  // The stop lands while the run is still counting, before any row is read, so nothing is written.
  EXPECT_EQ(outcome.items[0].Records, 0);
  EXPECT_EQ(TargetCount("big"), 0);
  EXPECT_THAT(outcome.log, HasSubstr("Stopped\n"));
  EXPECT_THAT(outcome.log, Not(HasSubstr("Convert Failed"))) << "the cancelled statement is the stop, not a failure";
}

using ProgressSnapshotTest = RunThreadsFixture;

TEST_F(ProgressSnapshotTest, AnotherThreadSeesTheCountsTheRunHasReached) {
  constexpr int kRows = 12000;
  BigTable("big", kRows);
  // 12000 rows in batches of 500, so rows are read well ahead of some writes.
  TDBImportSettings::Instance().BulkBatchRows = 500;
  // At record 5000 the run waits until the other thread has read the snapshot.
  std::mutex mutex;
  std::condition_variable changed;
  bool atRecord = false;
  bool read = false;
  long long written = -1;
  TProgressValues seen;
  TProgressValues end;
  RunOutcome outcome = RunAlongside(
      TableSession("big"),
      [&](TConvertSessionExecutor& executor) {
        std::unique_lock lock(mutex);
        // The predicate makes the wait immune to spurious wakeups and to a notify that came before
        // the wait.
        changed.wait(lock, [&] { return atRecord; });
        seen = executor.Progress().Read();
        read = true;
        changed.notify_all();
      },
      [&](TConvertSessionExecutor& executor) {
        // ProcessMessages runs on the run's thread inside the record loop, so the handshake below
        // pauses the run itself.
        executor.Converter().ProcessMessages = [&] {
          // The snapshot taken here must show ItemRead 5000 while RecordsInLoop is 4999.
          if (executor.Converter().RecordsInLoop != 4999) return;
          std::unique_lock lock(mutex);
          // Succeeded is read under the lock before the run pauses. It need not equal 5000 with
          // batches of 500; the test only requires the snapshot to agree with it.
          written = executor.Converter().Status().Succeeded;
          atRecord = true;
          changed.notify_all();
          // The run stays blocked until the other thread has read the snapshot, so its counts
          // cannot move on mid-check.
          changed.wait(lock, [&] { return read; });
        };
      },
      [&end](TConvertSessionExecutor& executor) { end = executor.Progress().Read(); });
  ASSERT_EQ(outcome.items.size(), 1u) << outcome.log;
  ASSERT_EQ(outcome.items[0].Result, "Success") << outcome.log;

  EXPECT_EQ(seen.State, TRunState::Running);
  // One item with no ParallelItems set, so the run is not marked as items at once.
  EXPECT_FALSE(seen.ItemsAtOnce);
  EXPECT_EQ(seen.ItemIndex, 0);
  EXPECT_EQ(seen.ItemName, outcome.items[0].Name);
  EXPECT_EQ(seen.ItemsTotal, 1);
  EXPECT_EQ(seen.ItemsFinished, 0);
  EXPECT_EQ(seen.ItemsRunning, 1);
  EXPECT_EQ(seen.ItemTotalRows, kRows);
  EXPECT_GT(seen.ItemStartTick, 0);
  EXPECT_GE(seen.ItemStartTick, seen.RunStartTick);
  EXPECT_EQ(seen.ItemRead, 5000);
  EXPECT_EQ(seen.ItemWritten, written);
  EXPECT_EQ(seen.ItemRejected, 0);
  EXPECT_EQ(seen.RunWritten, written);
  EXPECT_EQ(seen.RunRead, 5000);

  EXPECT_EQ(end.State, TRunState::Ended);
  EXPECT_EQ(end.ItemsFinished, 1);
  EXPECT_EQ(end.ItemsRunning, 0);
  EXPECT_EQ(end.ItemWritten, kRows);
  EXPECT_EQ(end.RunRead, kRows);
  EXPECT_EQ(end.RunWritten, kRows);
  EXPECT_EQ(end.RunRejected, 0);
  EXPECT_EQ(outcome.totalConverted, kRows);
}

TEST_F(ProgressSnapshotTest, ItemsAtOnceAddUpToTheRun) {
  const std::vector<std::string> tables{"t1", "t2", "t3"};
  // Three tables of 3000 rows each, so the run's totals must come to 9000.
  for (const std::string& t : tables) BigTable(t, 3000);
  bool atOnce = false;
  TProgressValues end;
  RunOutcome outcome = RunAlongside(
      TablesSession(tables),
      [](TConvertSessionExecutor& executor) {
        // Read while the lanes write: the counts never run ahead of the rows the run has.
        long long last = 0;
        for (;;) {
          const TProgressValues now = executor.Progress().Read();
          // Each read made while lanes write must stay within the run's own totals, never above
          // 9000 rows, 3 finished or 3 running.
          EXPECT_LE(now.RunWritten, 9000);
          EXPECT_LE(now.ItemsFinished, 3);
          EXPECT_LE(static_cast<size_t>(now.ItemsRunning), 3u);
          EXPECT_GE(now.RunWritten, 0);
          last = now.RunWritten;
          if (now.State == TRunState::Ended) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The read that sees Ended must already carry all 9000 written rows.
        EXPECT_EQ(last, 9000);
      },
      [&atOnce](TConvertSessionExecutor& executor) {
        executor.ParallelItems = 2;
        // WhileWaiting is called on the run's thread while it waits on lanes. It records whether
        // any snapshot there showed ItemsAtOnce.
        executor.WhileWaiting = [&executor, &atOnce] { atOnce = atOnce || executor.Progress().Read().ItemsAtOnce; };
      },
      [&end](TConvertSessionExecutor& executor) { end = executor.Progress().Read(); });
  ASSERT_EQ(outcome.items.size(), 3u) << outcome.log;
  EXPECT_THAT(outcome.log, HasSubstr("Converting up to 2 tables at once"));
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(end.ItemsFinished, 3);
  EXPECT_EQ(end.ItemsRunning, 0);
  EXPECT_TRUE(end.RunningNames.empty());
  EXPECT_EQ(end.RunWritten, 9000);
  EXPECT_EQ(outcome.totalConverted, 9000);
}

// Records what a run tells it; any thread.
class TRecordingObserver : public TRunObserver {
 public:
  // Lane threads may call these at the same time, so every callback takes the mutex.
  void ItemStarted(int index, const std::string& name) override {
    std::lock_guard lock(mutex_);
    started.emplace_back(index, name);
  }
  void ItemEnded(int index, const TItemResult& result) override {
    std::lock_guard lock(mutex_);
    // Each ended item is kept as "name result records", for example "main.t1 Success 500".
    ended.emplace_back(index, result.Name + " " + result.Result + " " + std::to_string(result.Records));
  }
  void LogLine(const std::string& text) override {
    std::lock_guard lock(mutex_);
    lines += text + "\n";
  }
  std::vector<std::pair<int, std::string>> started;
  std::vector<std::pair<int, std::string>> ended;
  std::string lines;

 private:
  std::mutex mutex_;
};

using RunObserverTest = RunThreadsFixture;

TEST_F(RunObserverTest, TheObserverHearsEveryItemAndEveryLogLine) {
  const std::vector<std::string> tables{"t1", "t2", "t3"};
  for (const std::string& t : tables) BigTable(t, 500);
  // The same checks run with one lane and with two.
  for (int lanes : {1, 2}) {
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    for (const std::string& t : tables) Target("truncate table dbo." + t);
    TRecordingObserver observer;
    RunOutcome outcome = RunAlongside(
        TablesSession(tables), [](TConvertSessionExecutor&) {},
        [&](TConvertSessionExecutor& executor) {
          executor.Observer = &observer;
          executor.ParallelItems = lanes;
        });
    ASSERT_EQ(outcome.items.size(), 3u) << outcome.log;
    // Lanes take items in any order; each item once, under its own name and result.
    std::set<std::pair<int, std::string>> started(observer.started.begin(), observer.started.end());
    std::set<std::pair<int, std::string>> ended(observer.ended.begin(), observer.ended.end());
    std::set<std::pair<int, std::string>> wantStarted;
    std::set<std::pair<int, std::string>> wantEnded;
    for (int i = 0; i < 3; ++i) {
      // Index i is paired with outcome.items[i], so Results must be in item order whichever lane
      // ran each item.
      const TItemResult& item = outcome.items[static_cast<size_t>(i)];
      wantStarted.emplace(i, item.Name);
      wantEnded.emplace(i, item.Name + " Success 500");
    }
    // A set would hide a duplicate start, so the raw count is checked as well.
    EXPECT_EQ(observer.started.size(), 3u);
    EXPECT_EQ(started, wantStarted);
    EXPECT_EQ(ended, wantEnded);
    // The log's lines, word for word and in the log's order.
    EXPECT_EQ(observer.lines, outcome.log);
  }
}

using LogAppenderDuringRunTest = RunThreadsFixture;

TEST_F(LogAppenderDuringRunTest, AppendersComeAndGoWhileTheRunLogs) {
  const std::vector<std::string> tables{"t1", "t2", "t3"};
  for (const std::string& t : tables) BigTable(t, 2000);
  TLogger& global = TLog::Global();
  // Each appender is attached before the one before it goes, so every line reaches one; each is
  // freed once removed, and must not be called after that.
  std::string caught;
  int attached = 0;
  bool quietAfterRemoval = true;
  // The first appender is attached before the run starts, so the run's first lines have somewhere
  // to go.
  auto current = std::make_unique<TMemoryLogAppender>();
  global.AddAppender(current.get());
  RunOutcome outcome = RunAlongside(
      TablesSession(tables),
      [&](TConvertSessionExecutor& executor) {
        // Until the run's summary: its last lines reach the appender left attached.
        while (executor.Progress().Read().State != TRunState::Ended) {
          auto next = std::make_unique<TMemoryLogAppender>();
          // next is attached before current is removed, so there is no moment with neither in
          // place.
          global.AddAppender(next.get());
          global.RemoveAppender(current.get());
          // The text is taken right after removal. After 1 ms it is compared again, and any change
          // means the removed appender was still being called.
          const std::string text = current->GetText();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          quietAfterRemoval = quietAfterRemoval && current->GetText() == text;
          caught += text;
          // Moving next into current frees the appender just removed.
          current = std::move(next);
          ++attached;
        }
      },
      [](TConvertSessionExecutor& executor) { executor.ParallelItems = 2; });
  // The last appender stays attached until the run has ended, so it holds the closing lines.
  global.RemoveAppender(current.get());
  caught += current->GetText();
  ASSERT_EQ(outcome.items.size(), 3u) << outcome.log;
  EXPECT_TRUE(quietAfterRemoval);
  EXPECT_GT(attached, 0);
  // The "[debug]\t" prefix is the appender's line format. Both the run's first and last lines must
  // have reached some appender.
  EXPECT_THAT(caught, HasSubstr("[debug]\tStart Convert\n"));
  EXPECT_THAT(caught, HasSubstr("[debug]\tEnd Convert\n"));
}

TEST_F(LogAppenderDuringRunTest, AnAppenderMayRemoveItselfWhileItAppends) {
  struct TOnce : TLogAppender {
    TLogger* logger = nullptr;
    int calls = 0;
    // Removes itself from inside its own Append, while the logger is walking its list.
    void Append(const std::string&) override {
      ++calls;
      logger->RemoveAppender(this);
    }
  };
  TLogger logger("self-removal");
  TOnce first;
  TOnce second;
  TMemoryLogAppender after;
  first.logger = &logger;
  second.logger = &logger;
  // Attached in this order, so two self-removals come before the plain appender.
  for (TLogAppender* a : std::initializer_list<TLogAppender*>{&first, &second, &after}) logger.AddAppender(a);
  logger.Info("one");
  logger.Info("two");
  // Each self-removing appender gets exactly one line. Removal during a call must neither skip the
  // next appender nor call one twice.
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);
  ASSERT_EQ(after.Lines.size(), 2u) << "the appender after them still hears every line";
}

}  // namespace
}  // namespace quarrow::test
