#include "ui/UGuiConversionRun.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/ULog.h"
#include "convert/UConvertOutputer.h"
#include "convert/UConvertSessionExecutor.h"
#include "convert/UConvertStatus.h"
#include "convert/URunObserver.h"
#include "convert/UStopGrace.h"
#include "convert/UTemplateSession.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/URunContext.h"
#include "session/UConvertSession.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

class TGuiConversionRun::TLineCollector : public TRunObserver {
 public:
  explicit TLineCollector(TGuiConversionRun& run) : run_(run) {}
  void ItemStarted(int, const std::string&) override {}
  void ItemEnded(int, const TItemResult&) override {}
  void LogLine(const std::string& text) override { run_.AddLine(text); }

 private:
  TGuiConversionRun& run_;
};

TGuiConversionRun::TGuiConversionRun(TDBObjectFactory& source, TDBObjectFactory& target)
    : source_(source), target_(target) {
  // A statement still going when the user stops is cancelled well within a second.
  SetStopGrace(kStopGrace);
}

TGuiConversionRun::~TGuiConversionRun() {
  Stop();
  // The job holds this object; the worker's owner waits for the job before it goes, but a run
  // may still be going here when the page goes first.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!running_) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TGuiConversionRun::Start(TConvertSession& session, TSerialWorker& worker, std::function<void(bool)> ended) {
  // The plan holds values only: the worker runs it while the window may edit the session again.
  TRunPlan plan;
  std::string compileError;
  try {
    plan = CompileRunPlan(session);
    // The next new session of this kind starts from this one, as after any interactive run.
    WriteTemplateSession(session, TLog::Global());
  } catch (const std::exception& error) {
    compileError = error.what();
    if (compileError.empty()) compileError = "The session cannot run";
  }
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    stopWanted_ = false;
    last_ = {};
    last_.State = TRunState::Running;
    totalConverted_ = 0;
    results_.clear();
  }
  {
    std::lock_guard lock(linesMutex_);
    lines_.clear();
  }
  worker.Post([this, plan = std::move(plan), compileError, logFile = session.MiscOptions().LogFile,
               ended = std::move(ended)] { Run(plan, compileError, logFile, ended); });
}

void TGuiConversionRun::Run(const TRunPlan& plan, const std::string& compileError, const std::string& logFile,
                            const std::function<void(bool)>& ended) {
  bool ok = false;
  try {
    if (!compileError.empty()) throw std::runtime_error(compileError);
    TDBConvertObjectFactory sourceConvert;
    TDBConvertObjectFactory targetConvert;
    sourceConvert.SetConnection(&source_.GetConnection());
    targetConvert.SetConnection(&target_.GetConnection());
    TRunContext context(TDatabaseSides{&source_, &target_, &sourceConvert, &targetConvert},
                        TLoadSettings::From(TDBImportSettings::Instance(), TDBReadSettings::Instance()), TLog::Global());
    // Both sides as the command line finds them: a connection the server dropped is opened again.
    for (TDBObjectFactory* side : {&source_, &target_}) {
      if (!side->GetConnection().Connected()) side->GetConnection().Open();
    }

    TLogConvertOutputer outputer;
    outputer.SetLogFile(logFile);
    TLineCollector collector(*this);
    TConvertSessionExecutor executor;
    executor.SetPlan(plan, context);
    executor.SetOutputer(&outputer);
    executor.Observer = &collector;
    {
      std::lock_guard lock(mutex_);
      executor_ = &executor;
      if (stopWanted_) executor.Stop();
    }
    try {
      ok = executor.Execute() && executor.AllSucceeded();
    } catch (...) {
      std::lock_guard lock(mutex_);
      last_ = executor.Progress().Read();
      results_ = executor.Results;
      executor_ = nullptr;
      throw;
    }
    std::lock_guard lock(mutex_);
    last_ = executor.Progress().Read();
    totalConverted_ = executor.TotalConverted;
    results_ = executor.Results;
    executor_ = nullptr;
  } catch (const std::exception& error) {
    AddLine(error.what());
    ok = false;
  }
  {
    std::lock_guard lock(mutex_);
    last_.State = TRunState::Ended;
  }
  if (ended) ended(ok);
  std::lock_guard lock(mutex_);
  running_ = false;
}

void TGuiConversionRun::Stop() {
  std::lock_guard lock(mutex_);
  if (!running_) return;
  stopWanted_ = true;
  if (executor_ != nullptr) executor_->Stop();
}

bool TGuiConversionRun::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

TProgressValues TGuiConversionRun::Progress() const {
  std::lock_guard lock(mutex_);
  return executor_ != nullptr ? executor_->Progress().Read() : last_;
}

std::vector<std::string> TGuiConversionRun::TakeLines() {
  std::lock_guard lock(linesMutex_);
  return std::exchange(lines_, {});
}

double TGuiConversionRun::ItemSeconds(const TProgressValues& values) {
  return values.ItemStartTick > 0 ? (TickCount() - values.ItemStartTick) / 1000.0 : 0;
}

int TGuiConversionRun::TotalConverted() const {
  std::lock_guard lock(mutex_);
  return totalConverted_;
}

std::vector<TItemResult> TGuiConversionRun::Results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

void TGuiConversionRun::AddLine(const std::string& line) {
  std::lock_guard lock(linesMutex_);
  lines_.push_back(line);
}

}  // namespace quarrow::ui
