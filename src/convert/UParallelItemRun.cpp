// Tables-to-tables items converted at once. Each lane is a thread with a run context of its own
// (its own connections) and an executor of its own that runs items of the run's plan in that
// context; lanes take the next item until none is left. Lane 0's
// context uses the run's own connections, so a run never needs more than it would one item at a
// time, only more when it can have them.
//
// Log lines of an item are kept until the item ends and written in item order, so the log reads
// as it would one item after the other; log lines keep the time they were made.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "base/ULog.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/URunContext.h"
#include "platform/TextUtil.h"
#include "session/UDestSetContainOptions.h"
#include "session/UItemMapItem.h"
#include "session/URunPlan.h"

namespace quarrow {

namespace {

// The log outputer of one lane: lines are kept with their time until the item ends.
class TKeptLogOutputer : public TLogConvertOutputer {
 public:
  void Output(const std::string& text) override { lines_.push_back({LogTimeStamp(), text}); }
  std::vector<TKeptLine> Take() { return std::exchange(lines_, {}); }

 private:
  std::vector<TKeptLine> lines_;
};

// The table an item writes to, as the item map names it (the source's name for a table made at
// run time); SQL Server's usual collation ignores letter case.
std::string DestTableKey(const TRunPlanItem& item) {
  const bool made = item.Dest.Table.empty() || SameText(item.Dest.Table, kToBeCreated);
  return LowerCase(TDestSetContainOptions::SafeName(made ? item.Source.Table : item.Dest.Table));
}

}  // namespace

class TParallelItemRun {
 public:
  TParallelItemRun(TConvertSessionExecutor& owner, int lanes) : owner_(owner), wantedLanes_(lanes) {}
  void Run();

 private:
  struct Lane {
    std::unique_ptr<TDBObjectFactory> source;  // empty for lane 0
    std::unique_ptr<TDBObjectFactory> target;
    std::unique_ptr<TDBConvertObjectFactory> sourceConvert;
    std::unique_ptr<TDBConvertObjectFactory> targetConvert;
    std::unique_ptr<TRunContext> context;  // outlives the executor running in it
    TKeptLogOutputer output;  // outlives the executor bound to it
    std::unique_ptr<TConvertSessionExecutor> executor;
  };

  // Lanes after the first open their own connections; false when that fails.
  bool OpenConnections(Lane& lane, const TDatabaseSides& own, int number);
  // The lane's context over `sides`, with the run's settings, logger and table plan.
  void MakeContext(Lane& lane, const TDatabaseSides& sides);
  void MakeExecutor(Lane& lane);
  void LaneLoop(Lane& lane);
  // Writes the results and lines of ended items whose earlier items have all been written.
  void WriteEnded(bool all);

  TConvertSessionExecutor& owner_;
  const int wantedLanes_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::vector<std::string> itemNames_;  // the source tables by item index, for the progress line
  std::atomic<int> next_{0};
  double start_ = 0;

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  int runningLanes_ = 0;
  struct EndedItem {
    TItemResult result;
    std::vector<TKeptLine> lines;
    bool rolledBack = false;  // its all-or-nothing load was undone
  };
  std::vector<std::optional<EndedItem>> ended_;  // by item index, until written
  int written_ = 0;
};

bool TParallelItemRun::OpenConnections(Lane& lane, const TDatabaseSides& own, int number) {
  auto clone = [](TDBObjectFactory& from) {
    auto factory = std::make_unique<TDBObjectFactory>(from.GetDBType());
    factory->GetConnection().AssignSettings(from.GetConnection());
    factory->GetConnection().Open();
    return factory;
  };
  try {
    lane.source = clone(*own.Source);
    lane.target = own.Target == own.Source ? nullptr : clone(*own.Target);
  } catch (const std::exception& error) {
    owner_.Log().Info("Items at once: lane " + std::to_string(number + 1) + " has no connection (" + error.what() +
                        "); going on with " + std::to_string(number) + " lanes");
    return false;
  }
  TDatabaseSides sides;
  sides.Source = lane.source.get();
  sides.Target = lane.target ? lane.target.get() : lane.source.get();
  lane.sourceConvert = std::make_unique<TDBConvertObjectFactory>();
  lane.targetConvert = std::make_unique<TDBConvertObjectFactory>();
  lane.sourceConvert->SetConnection(&sides.Source->GetConnection());
  lane.targetConvert->SetConnection(&sides.Target->GetConnection());
  sides.SourceConvert = lane.sourceConvert.get();
  sides.TargetConvert = lane.targetConvert.get();
  MakeContext(lane, sides);
  return true;
}

void TParallelItemRun::MakeContext(Lane& lane, const TDatabaseSides& sides) {
  const TRunContext& run = *owner_.RunContext();
  lane.context = std::make_unique<TRunContext>(sides, run.Settings, run.Log());
  lane.context->PlanDestTables = run.PlanDestTables;
}

void TParallelItemRun::MakeExecutor(Lane& lane) {
  lane.executor = std::make_unique<TConvertSessionExecutor>();
  lane.executor->RunSliceOf(owner_, *lane.context);
  lane.executor->SetOutputer(&lane.output);
  owner_.ShareRunWith(*lane.executor);
  lane.output.SetStatus(&lane.executor->Converter().Status());
  lane.output.Bind();
}

void TParallelItemRun::Run() {
  const TDatabaseSides own = owner_.RunContext()->Databases;
  for (const TRunPlanItem& item : owner_.Plan().Items) itemNames_.push_back(item.Source.Table);
  for (int number = 0; number < wantedLanes_; ++number) {
    auto lane = std::make_unique<Lane>();
    if (number == 0) {
      MakeContext(*lane, own);
    } else if (!OpenConnections(*lane, own, number)) {
      break;
    }
    MakeExecutor(*lane);
    lanes_.push_back(std::move(lane));
  }
  owner_.Report("Converting up to " + std::to_string(lanes_.size()) + " tables at once");

  const int items = owner_.ItemCount;
  ended_.assign(static_cast<size_t>(items), std::nullopt);
  start_ = TickCount();
  owner_.progress_->RestartClock(start_);
  std::vector<std::thread> threads;
  runningLanes_ = static_cast<int>(lanes_.size());
  for (auto& lane : lanes_) {
    try {
      threads.emplace_back([this, &lane] { LaneLoop(*lane); });
    } catch (const std::system_error& error) {
      // No more threads: the lanes running take every item.
      owner_.Log().Info(std::string("Items at once: ") + error.what());
      std::lock_guard lock(mutex_);
      runningLanes_ -= static_cast<int>(lanes_.size() - threads.size());
      break;
    }
  }
  if (threads.empty()) {
    runningLanes_ = 1;
    LaneLoop(*lanes_.front());  // on this thread: the run goes on one item at a time
  }
  try {
    std::unique_lock lock(mutex_);
    while (runningLanes_ > 0) {
      changed_.wait_for(lock, std::chrono::milliseconds(250));
      WriteEnded(false);
      owner_.ReportStopped();
      if (owner_.WhileWaiting) {
        lock.unlock();
        owner_.WhileWaiting();
        lock.lock();
      }
    }
  } catch (...) {
    // The lanes end at their next record; their items count as stopped.
    owner_.stopper_.Token().RequestCancel();
    for (auto& thread : threads) thread.join();
    throw;
  }
  for (auto& thread : threads) thread.join();
  std::lock_guard lock(mutex_);
  WriteEnded(true);
}

void TParallelItemRun::LaneLoop(Lane& lane) {
  const int items = owner_.ItemCount;
  // ConvertItem reports its own failures; what escapes it ends the item, never the process.
  for (;;) {
    if (owner_.StopWanted()) break;
    const int index = next_++;
    if (index >= items) break;
    const bool named = index < static_cast<int>(itemNames_.size());
    owner_.progress_->ItemStarted(index, named ? itemNames_[static_cast<size_t>(index)] : std::string());
    TItemResult result;
    try {
      result = lane.executor->ConvertItem(index);
    } catch (const std::exception& error) {
      lane.output.Output(error.what());
      result = {.Name = "Item on index: " + std::to_string(index), .Result = "Failed"};
    }
    const bool rolledBack = lane.executor->converter_->TakeRolledBackLoad();
    owner_.progress_->ItemEnded(index);
    std::lock_guard lock(mutex_);
    ended_[static_cast<size_t>(index)] = EndedItem{std::move(result), lane.output.Take(), rolledBack};
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  --runningLanes_;
  changed_.notify_all();
}

void TParallelItemRun::WriteEnded(bool all) {
  for (size_t i = static_cast<size_t>(written_); i < ended_.size(); ++i) {
    if (!ended_[i]) {
      // An item a stop left unstarted: the ones after it are written at the end.
      if (!all) break;
      continue;
    }
    EndedItem& item = *ended_[i];
    if (owner_.Outputer != nullptr) owner_.Outputer->OutputKept(item.lines);
    try {
      owner_.ReportToBatchOutputer(item.result);
    } catch (const std::exception& error) {
      owner_.Log().Debug(std::string("ReportItemStatus: ") + error.what());
    }
    owner_.AddResult(std::move(item.result), item.rolledBack);
    ended_[i].reset();
    written_ = static_cast<int>(i) + 1;
  }
}

int TConvertSessionExecutor::LanesForRun() {
  if (ParallelItems <= 1 || ItemCount <= 1) return 1;
  const TRunPlan& plan = Plan();
  if (plan.ConvertType != "TableSetToTableSet") return 1;
  for (const TRunPlanItem& item : plan.Items) {
    if (item.Shape != TItemShape::NToN || !item.Dest.SaveToSqlFile.empty()) return 1;
  }
  const TRunContext* context = RunContext();
  if (context == nullptr) return 1;
  TDBObjectFactory* source = context->Databases.Source;
  TDBObjectFactory* target = context->Databases.Target;
  if (source == nullptr || target == nullptr || !source->GetConnection().Connected() ||
      !target->GetConnection().Connected()) {
    return 1;
  }
  const std::string& file = source->GetConnection().Database;
  if (file.empty() || file == ":memory:") return 1;  // a second connection would see another database
  // Two items writing one table (a Replace emptying what the other wrote) go one after the other.
  std::set<std::string> tables;
  for (const TRunPlanItem& item : plan.Items) {
    if (!tables.insert(DestTableKey(item)).second) {
      Log().Info("Items share the destination table " + item.Dest.Table + "; converting them one at a time");
      return 1;
    }
  }
  return std::min(ParallelItems, ItemCount);
}

void TConvertSessionExecutor::ConvertInParallel(int lanes) {
  TParallelItemRun run(*this, lanes);
  progress_->SetItemsAtOnce(true);
  try {
    run.Run();
  } catch (...) {
    progress_->SetItemsAtOnce(false);
    throw;
  }
  progress_->SetItemsAtOnce(false);
}

}  // namespace quarrow
