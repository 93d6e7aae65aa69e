#pragma once
// One conversion started from the window. The wizard's session is copied through its keys into a
// session of the run's own, bound to a run context of its own, and run on the wizard's worker
// thread the way the command line runs a session file: a log outputer on the session's log file
// and the session executor. The window polls Progress() from a timer, drains the log lines as
// they come and asks to stop through Stop(); none of these waits for the run.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convert/UProgressSnapshot.h"

namespace quarrow {
class TConvertSession;
class TConvertSessionExecutor;
class TConvertSessionObjectFactory;
class TDBObjectFactory;
}  // namespace quarrow

namespace quarrow::ui {

class TSerialWorker;

class TGuiConversionRun {
 public:
  TGuiConversionRun(TDBObjectFactory& source, TDBObjectFactory& target, const TConvertSessionObjectFactory& factory);
  TGuiConversionRun(const TGuiConversionRun&) = delete;
  TGuiConversionRun& operator=(const TGuiConversionRun&) = delete;
  // Stops a run still going and waits for its end.
  ~TGuiConversionRun();

  // Queues the run of `session` (its keys as they are now) on `worker`; `ended` is called on the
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

 private:
  class TLineCollector;
  struct TRunRequest {
    std::string Keys;  // "name=value" lines of the main section
    std::string ConvertType;
    std::string SessionFile;
    std::string Section;
    std::string LogFile;
  };
  void Run(const TRunRequest& request, const std::function<void(bool)>& ended);
  void AddLine(const std::string& line);

  TDBObjectFactory& source_;
  TDBObjectFactory& target_;
  const TConvertSessionObjectFactory& factory_;
  mutable std::mutex mutex_;
  TConvertSessionExecutor* executor_ = nullptr;  // the running one, under mutex_
  bool running_ = false;
  bool stopWanted_ = false;
  TProgressValues last_{};
  int totalConverted_ = 0;
  // Apart from mutex_: a stop asked under mutex_ writes its line at once.
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};

}  // namespace quarrow::ui
