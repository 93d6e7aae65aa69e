#include "app/UDBToDB.h"

#include <iostream>
#include <stdexcept>

#include "batch/UCmdLineProcessor.h"
#include "batch/UScheduleCommand.h"
#include "engine/URunContext.h"
#include "platform/StopSignals.h"
#include "session/UDBToDBSessionObjectFactory.h"

namespace quarrow {

namespace {
TDBToDB::TGuiRunner& GuiRunner() {
  static TDBToDB::TGuiRunner runner;
  return runner;
}
}  // namespace

void TDBToDB::SetGuiRunner(TGuiRunner runner) { GuiRunner() = std::move(runner); }

TDBToDB::~TDBToDB() = default;

void TDBToDB::CreateSessionObjectFactory() { sessionObjectFactory_ = TDBToDBSessionObjectFactory::Create(); }

TDBToDBSessionObjectFactory& TDBToDB::SessionObjectFactory() const {
  if (!sessionObjectFactory_) throw std::runtime_error("The session object factory is not created");
  return *sessionObjectFactory_;
}

bool TDBToDB::RunCommandLine() {
  InstallStopSignals();
  // Scheduling logs on nowhere and keeps no run log: it only hands a script to the scheduler.
  if (!Params().empty() && Params().front() == kScheduleCommand) {
    ExitCode = RunScheduleCommand(TCmdLineParams(Params()), SessionObjectFactory(), SourceDBFactory(), DestDBFactory());
    return ExitCode == kExitSuccess;
  }
  std::unique_ptr<TRunContext> context = NewRunContext();
  TDBConvertCmdLineProcessor processor(Params(), SessionObjectFactory(), *context);
  bool ok = processor.Execute();
  if (!processor.JobSelected()) {
    std::cerr << AppName << ": no job selected; run \"" << AppName << " --help\" for usage.\n";
    ExitCode = kExitNoJob;
    processor.WriteResultFile(ExitCode);
    return false;
  }
  ExitCode = ok ? kExitSuccess : processor.UsageError() ? kExitNoJob : kExitFailure;
  if (const int signal = StopSignal(); signal != 0) ExitCode = ExitStatusForSignal(signal);
  processor.WriteResultFile(ExitCode);
  return ok;
}

void TDBToDB::RunGUI() {
  if (GuiRunner()) {
    ExitCode = GuiRunner()(*this);
    return;
  }
  std::cerr << AppName << ": the window is not part of this build; run \"" << AppName
            << " --help\" for the command line.\n";
  ExitCode = kExitFailure;
}

}  // namespace quarrow
