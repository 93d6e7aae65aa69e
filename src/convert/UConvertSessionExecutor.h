#pragma once
// Runs a whole conversion session: every item through the record loop, one after the other (or,
// for tables to tables, up to ParallelItems at once over connections of their own), with per-item
// results, totals and a stop request. One item's failure does not stop the others.
//
// What runs is a run plan (session/URunPlan.h): given a session (SetSession), Execute compiles the
// session's plan when it starts and runs that; given a plan and a context (SetPlan), it runs the
// plan without any session. Each item runs through a TItemRunner of its own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/UCancelToken.h"
#include "convert/UBatchOutputer.h"
#include "convert/UConvertOutputer.h"
#include "convert/UGridDataConverter.h"
#include "convert/UItemResult.h"
#include "convert/UProgressSnapshot.h"
#include "convert/URunObserver.h"
#include "convert/URunStopper.h"
#include "session/UItemRunner.h"
#include "session/URunPlan.h"

namespace quarrow {

class TTaskSession;
class TConvertSession;
class TParallelItemRun;
class TRunContext;
class TLogger;

class TSessionExecutor : public TObject {
 public:
  TTaskSession* Session = nullptr;  // not owned
  TOutputer* Outputer = nullptr;    // not owned
  // Set by the window: the run is interactive (the session is kept as the next start's template).
  bool Interactive = false;

  void SetOutputer(TOutputer* outputer) { Outputer = outputer; }
  virtual void SetSession(TTaskSession* session) = 0;
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
  virtual void Convert() = 0;
};

// How far a run of items at once has come, for the terminal's progress line.
struct TParallelProgress {
  int Items = 0;
  int Finished = 0;
  int Running = 0;
  std::vector<std::string> RunningNames{};  // the source tables being converted
  long long Rows = 0;  // rows converted by finished and running items
  double ElapsedMs = 0;
};

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  int ItemCount = 0;
  int TotalConverted = 0;
  // A Stop, or a stop signal to the process: no further item starts.
  bool StopWanted() const;
  // The stop request the run checks between rows, batches and items (not owned). The executor's
  // own unless whoever runs it (a run context) shares one; Stop sets it.
  void SetCancelToken(TCancelToken* token);
  TCancelToken& CancelToken() const { return stopper_.Token(); }
  // Told of items and log lines as the run goes (not owned; see TRunObserver).
  TRunObserver* Observer = nullptr;
  // How far the run has come; read it from any thread.
  const TProgressSnapshot& Progress() const { return *progress_; }
  // The run context of the session (nullptr when it is bound to none).
  TRunContext* RunContext() const;
  // Tables-to-tables items converted at once, each over connections of its own; 1 converts them
  // one after the other. Their log lines still appear item by item, in item order.
  int ParallelItems = 1;
  // Called about four times a second on the calling thread while items convert at once.
  std::function<void()> WhileWaiting;
  TConvertSession* ConvertSession = nullptr;     // not owned
  TConvertOutputer* ConvertOutputer = nullptr;   // not owned
  TBatchOutputer* BatchOutputer = nullptr;       // not owned
  // The items of the last run in order, for callers that judge the run as a whole.
  std::vector<TItemResult> Results;

  TGridDataConverter& Converter() { return *converter_; }
  void SetBatchOutputer(TBatchOutputer* outputer) { BatchOutputer = outputer; }
  void SetSession(TTaskSession* session) override;
  // Runs `plan` in `context` (which outlives the run) instead of a session; the window compiles
  // the plan of the session being edited and runs it on a worker thread.
  void SetPlan(TRunPlan plan, TRunContext& context);
  // The plan of the last (or running) run.
  const TRunPlan& Plan() const { return *plan_; }
  // Columns of a table-to-table item paired by position under other names fail the item (a plan
  // compiled from the session takes this).
  bool StrictColumnNames = false;
  bool Execute() override;
  // Safe from any thread: no further item starts and the running ones end at their next record.
  // From another thread, a statement that keeps the run longer than TRunStopper::kStopGrace (a
  // long apply, a count) is then cancelled, and its item ends as stopped ("Partly") with the rows
  // stored before it counted. Called on the run's own thread, it only asks (nothing runs
  // meanwhile).
  void Stop() override;
  void Convert() override;
  void Report(const std::string& text);

  // Whether every item of the last run ended "Success".
  bool AllSucceeded() const;

  // Converts item `index` (from 0) of the plan with this executor's converter and outputer.
  TItemResult ConvertItem(int index);

 private:
  friend class TParallelItemRun;
  // The context's logger, else the global one.
  TLogger& Log() const;
  // Destination tables the run has created so far.
  int TablesCreated() const;
  // How many items to convert at once: 1 unless ParallelItems asks for more and the session can.
  int LanesForRun();
  void ConvertInParallel(int lanes);
  // Takes an item's result into Results, one item at a time or at once alike. `rolledBack`: the
  // item (or the end of the run) rolled back an all-or-nothing load of a shared destination, so
  // the items of its set stored no rows.
  void AddResult(TItemResult result, bool rolledBack);
  void ForgetRolledBackRows(bool rolledBack);
  // The item's line of the result grid.
  void ReportToBatchOutputer(const TItemResult& result);
  void WriteTemplateSession();
  // `records`: rows the item stored before it failed.
  void ReportFailure(const std::exception& error, const std::string& place, int records);
  void ReportItemStatus(const std::string& result, int records);
  std::string DestNameOrEmpty();
  // ConvertItem without the summary's facts.
  TItemResult RunItem(int index);
  // The summary's facts of the item that just ran.
  void DescribeRun(TItemResult& result, bool rowsRan, double startTick, int tablesCreatedBefore);

  // Whether a stop from another thread cancelled the run's statements (an item's error is then
  // the stop's).
  bool StoppedFromOutside() const { return stopper_.StatementsCancelled().IsCancelled(); }
  // "Stopped" into the log, once per Stop from another thread, from the run's own thread.
  void ReportStopped();
  // Marks the run's thread for as long as Execute runs.
  class TRunScope {
   public:
    explicit TRunScope(TRunStopper& stopper) : stopper_(stopper) { stopper_.RunStarted(); }
    ~TRunScope() { stopper_.RunEnded(); }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

   private:
    TRunStopper& stopper_;
  };
  // Tells the observer (if any) and the progress snapshot that item `index` started or ended.
  void NoteItemStarted(int index, const std::string& name);
  void NoteItemEnded(int index, const TItemResult& result);
  // Lets the executors converting items at once share this run's stop, statements and progress.
  void ShareRunWith(TConvertSessionExecutor& lane);
  // A lane runs items of this run's plan in a context of its own.
  void RunSliceOf(const TConvertSessionExecutor& owner, TRunContext& context);
  // Makes `runner` the current item's; the destination whose writer an earlier item left working
  // is kept until the converter finishes it.
  void TakeRunner(std::unique_ptr<TItemRunner> runner);
  // The connections the current item uses (source and target).
  std::vector<TUniConnection*> RunConnections() const;

  std::unique_ptr<TGridDataConverter> converter_;
  TRunPlan ownPlan_;
  const TRunPlan* plan_ = &ownPlan_;  // a lane's points at its owner's
  TRunContext* context_ = nullptr;    // not owned; ownContext_ for a session bound to none
  std::unique_ptr<TRunContext> ownContext_;
  std::unique_ptr<TItemRunner> runner_;  // the current item's
  std::shared_ptr<TTableDestOptions> workingDest_;
  bool rowsRan_ = false;                      // the record loop ran for the current item
  TRunStopper stopper_;
  std::unique_ptr<TProgressSnapshot> ownProgress_ = std::make_unique<TProgressSnapshot>();
  TProgressSnapshot* progress_ = ownProgress_.get();  // the run's; a lane's points at its owner's
  bool isLane_ = false;  // converts items of another executor's run at once with others
};

}  // namespace quarrow
