#pragma once
// Runs a whole conversion session: every item through the record loop, one after the other (or,
// for tables to tables, up to ParallelItems at once over connections of their own), with per-item
// results, totals and a stop request. One item's failure does not stop the others.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/UBatchOutputer.h"
#include "convert/UConvertOutputer.h"
#include "convert/UGridDataConverter.h"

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

// Per item of a run: its name and how it ended ("Success", "Partly" or "Failed").
struct TItemResult {
  std::string Name{};
  std::string Result{};
  int Records = 0;
  std::string DestName{};
  // What the run's summary tells of the item.
  std::string Action{};  // "appended", "emptied, appended", "updated", "upserted"; "created, " in front
  int Read = 0;        // records read from the source
  int Rejected = 0;    // records that failed (in the bad-row file)
  double Seconds = 0;
  std::string BadFile{};  // when records were rejected
};

// How far a run of items at once has come, for a progress display.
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
  std::atomic<bool> StopRequested{false};
  // A Stop, the run context's stop request or a stop signal to the process: no further item starts.
  bool StopWanted() const;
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
  bool Execute() override;
  void Stop() override;
  void Convert() override;
  void Report(const std::string& text);

  // Whether every item of the last run ended "Success".
  bool AllSucceeded() const;
  // While items convert at once: how far they have come.
  TParallelProgress ParallelProgress() const;

  // Converts item `index` (from 0) of the session with this executor's converter and outputer.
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

  std::unique_ptr<TGridDataConverter> converter_;
  TParallelItemRun* parallelRun_ = nullptr;  // while items convert at once
  bool rowsRan_ = false;                      // the record loop ran for the current item
};

}  // namespace quarrow
