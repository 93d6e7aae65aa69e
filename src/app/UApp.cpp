#include "app/UApp.h"

#include "base/EAbort.h"
#include "base/UErrorReport.h"
#include "base/ULog.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/LocaleInfo.h"
#include "platform/SystemInfo.h"

namespace quarrow {

namespace {
std::unique_ptr<TApp>& Singleton() {
  static std::unique_ptr<TApp> singleton;
  return singleton;
}
}  // namespace

std::string AppNameFromExecutable(const std::string& path) {
  std::string name = ExtractFileName(path);
  size_t exe = name.find(".exe");
  if (exe != std::string::npos) name.erase(exe, 4);
  return name;
}

TApp::TApp(const std::string& argv0, std::vector<std::string> params)
    : AppName(AppNameFromExecutable(argv0.empty() ? ExecutableFileName() : argv0)), params_(std::move(params)) {}

TApp::~TApp() { StopGuiLogging(); }

TApp& TApp::Instance() {
  if (!Singleton()) throw std::runtime_error("TApp not create.");
  return *Singleton();
}

bool TApp::Exists() { return Singleton() != nullptr; }

void TApp::FreeInstance() { Singleton().reset(); }

TApp& TApp::Install(std::unique_ptr<TApp> app) {
  if (Singleton()) throw EAbort();
  Singleton() = std::move(app);
  try {
    Singleton()->Initialize();
  } catch (const EAbort&) {
    Singleton().reset();
    throw;
  } catch (const std::exception& error) {
    Singleton().reset();
    ShowErrorReport(error.what());
    throw EAbort();
  }
  return *Singleton();
}

int TApp::Run() {
  TLog::Global().Debug("Start " + AppName);
  if (HasCommandLine()) {
    try {
      RunCommandLine();
    } catch (const std::exception& error) {
      TLog::Global().Debug(error.what());
      ShowErrorReport(error.what());
      if (ExitCode == kExitSuccess) ExitCode = kExitFailure;
    }
    return ExitCode;
  }
  IsGUI = true;
  StartGuiLogging();
  RunGUI();
  StopGuiLogging();
  return ExitCode;
}

void TApp::StartGuiLogging() {
  errorLogFile_ = std::make_unique<TFileLogAppender>(AppDataFolder(AppName) + "exception.log");
  errorLogFile_->Level = kLogError;
  TLog::Global().AddAppender(errorLogFile_.get());
  TExceptionStat::Start();
}

void TApp::StopGuiLogging() {
  if (errorLogFile_) {
    TLog::Global().RemoveAppender(errorLogFile_.get());
    errorLogFile_.reset();
  }
  TExceptionStat::Stop();
}

std::string TApp::GetSystemInfo() const {
  const LocaleFacts& locale = CurrentLocale();
  return OperatingSystemDescription() + "\nSystem Language: " + locale.languageName +
         "\nSystem Decimal Separator: " + locale.decimalSeparator;
}

void TApp::HandleException(const std::exception& error) {
  TLog::Global().Error(error.what());
  if (IsGUI) ShowErrorReport(error.what());
  if (TMemoryLogAppender* log = TExceptionStat::ErrorLog()) log->Clear();
}

}  // namespace quarrow
