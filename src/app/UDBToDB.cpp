#include "app/UDBToDB.h"

#include <iostream>

namespace quarrow {

namespace {
TDBToDB::TGuiRunner& GuiRunner() {
  static TDBToDB::TGuiRunner runner;
  return runner;
}
}  // namespace

void TDBToDB::SetGuiRunner(TGuiRunner runner) { GuiRunner() = std::move(runner); }

bool TDBToDB::RunCommandLine() {
  // No command-line job is known in this build yet: say so rather than exit quietly as if done.
  std::cerr << AppName << ": no job selected; run \"" << AppName << " --help\" for usage.\n";
  ExitCode = kExitNoJob;
  return false;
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
