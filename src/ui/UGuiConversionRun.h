#pragma once
// One conversion started from the window. The wizard's session is compiled into a run plan on the
// window's thread; the plan runs on the wizard's worker thread in a run context of its own, with a
// log outputer on the session's log file, as the command line runs a session file. The window
// polls Progress() from a timer, drains the log lines as they come and asks to stop through
// Stop(); none of these waits for the run.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convert/UItemResult.h"
#include "convert/UProgressSnapshot.h"
#include "session/URunPlan.h"

namespace quarrow {
class TConvertSession;
class TConvertSessionExecutor;
class TDBObjectFactory;
}  // namespace quarrow

namespace quarrow::ui {

class TSerialWorker;

class TGuiConversionRun {
 public:
  // How long a stopped run's statements may go on before they are cancelled (for the window's
  // whole process, set when a run is made).
  static constexpr std::chrono::milliseconds kStopGrace{300};

  TGuiConversionRun(TDBObjectFactory& source, TDBObjectFactory& target);
  TGuiConversionRun(const TGuiConversionRun&) = delete;
  TGuiConversionRun& operator=(const TGuiConversionRun&) = delete;
  // Stops a run still going and waits for its end.
  ~TGuiConversionRun();

  // Queues the run of `session` (its plan as it is now) on `worker`; `ended` is called on the
  // worker's thread with whether every item succeeded (false when the run could not start, its
  // reason then among the lines). `worker` outlives the run.
  void Start(TConvertSession& session, TSerialWorker& worker, std::function<void(bool)> ended);
  // From any thread.
  void Stop();
  bool Running() const;
  TProgressValues Progress() const;
  // The log lines written since the last call.
  std::vector<std::string> TakeLines();
  // How long the current item's rows have been going, in seconds (0 before they began).
  static double ItemSeconds(const TProgressValues& values);
  // Rows of the last run's items added up.
  int TotalConverted() const;
  // How each item of the last run ended, in item order: among others the table it went into and
  // whether the run created it (empty while a run goes, and when it could not start).
  std::vector<TItemResult> Results() const;

 private:
  class TLineCollector;
  // Runs `plan`; `compileError` is why there is none.
  void Run(const TRunPlan& plan, const std::string& compileError, const std::string& logFile,
           const std::function<void(bool)>& ended);
  void AddLine(const std::string& line);

  TDBObjectFactory& source_;
  TDBObjectFactory& target_;
  mutable std::mutex mutex_;
  TConvertSessionExecutor* executor_ = nullptr;  // the running one, under mutex_
  bool running_ = false;
  bool stopWanted_ = false;
  TProgressValues last_{};
  int totalConverted_ = 0;
  std::vector<TItemResult> results_;
  // Apart from mutex_: a stop asked under mutex_ writes its line at once.
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};

}  // namespace quarrow::ui
