#include "ui/UGuiConversionRun.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "base/ULog.h"
#include "base/UMyIniFile.h"
#include "convert/UConvertOutputer.h"
#include "convert/UConvertSessionExecutor.h"
#include "convert/UConvertStatus.h"
#include "convert/URunObserver.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/URunContext.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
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

TGuiConversionRun::TGuiConversionRun(TDBObjectFactory& source, TDBObjectFactory& target,
                                     const TConvertSessionObjectFactory& factory)
    : source_(source), target_(target), factory_(factory) {}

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
  // The keys as the session holds them now; the run reads them into a session of its own, as the
  // command line reads a file.
  TMyIniFile keys("");
  if (session.Section.empty()) session.Section = "Load";
  for (TDataConvertModel* model : session.Models()) model->SaveToIni(keys, session.Section);
  std::string text;
  for (const std::string& line : keys.ReadSectionValues(session.Section)) text += line + "\n";
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    stopWanted_ = false;
    last_ = {};
    last_.State = TRunState::Running;
    totalConverted_ = 0;
  }
  {
    std::lock_guard lock(linesMutex_);
    lines_.clear();
  }
  TRunRequest request{std::move(text), session.ConvertTypeOptions().ConvertType, session.FileName, session.Section,
                      session.MiscOptions().LogFile};
  worker.Post([this, request = std::move(request), ended = std::move(ended)] { Run(request, ended); });
}

void TGuiConversionRun::Run(const TRunRequest& request, const std::function<void(bool)>& ended) {
  const std::string& keys = request.Keys;
  const std::string& section = request.Section;

  bool ok = false;
  try {
    TDBConvertObjectFactory sourceConvert;
    TDBConvertObjectFactory targetConvert;
    sourceConvert.SetConnection(&source_.GetConnection());
    targetConvert.SetConnection(&target_.GetConnection());
    TRunContext context(TDatabaseSides{&source_, &target_, &sourceConvert, &targetConvert},
                        TLoadSettings::From(TDBImportSettings::Instance(), TDBReadSettings::Instance()), TLog::Global());
    {
      std::lock_guard lock(mutex_);
      if (stopWanted_) context.Cancel.RequestCancel();
    }
    // Both sides as the command line finds them: a connection the server dropped is opened again.
    for (TDBObjectFactory* side : {&source_, &target_}) {
      if (!side->GetConnection().Connected()) side->GetConnection().Open();
    }

    TMyIniFile ini("");
    size_t start = 0;
    while (start < keys.size()) {
      const size_t end = keys.find('\n', start);
      const std::string line = keys.substr(start, end - start);
      const size_t eq = line.find('=');
      if (eq != std::string::npos) ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
      start = end == std::string::npos ? keys.size() : end + 1;
    }
    std::unique_ptr<TConvertSession> session = factory_.NewSession(TConvertTypeOptions::CreateForConvertType(request.ConvertType));
    session->SetRunContext(&context);
    session->Section = section;
    session->LoadFromIni(ini);
    session->FileName = request.SessionFile;
    session->ForgetRecentFiles();

    TLogConvertOutputer outputer;
    outputer.SetLogFile(request.LogFile);
    TLineCollector collector(*this);
    TConvertSessionExecutor executor;
    executor.Interactive = true;
    executor.SetSession(session.get());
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
      executor_ = nullptr;
      throw;
    }
    std::lock_guard lock(mutex_);
    last_ = executor.Progress().Read();
    totalConverted_ = executor.TotalConverted;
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

void TGuiConversionRun::AddLine(const std::string& line) {
  std::lock_guard lock(linesMutex_);
  lines_.push_back(line);
}

}  // namespace quarrow::ui
