#include <iostream>
#include <string>
#include <vector>

#include "base/EAbort.h"
#include "app/UCommandUsage.h"
#include "app/UGuiRequest.h"
#include "app/UQuarrow.h"
#include "app/UUsage.h"
#include "batch/UCmdLineKeys.h"
#include "platform/TerminalText.h"
#ifdef QUARROW_WITH_UI
#include "ui/UGuiRunner.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  if (const std::string topic = quarrow::CommandUsageTopic(params); !topic.empty()) {
    std::cout << quarrow::CommandUsageText(quarrow::AppNameFromExecutable(argv[0]), topic);
    return 0;
  }
  if (quarrow::IsUsageRequest(params)) {
    std::cout << quarrow::UsageText(quarrow::AppNameFromExecutable(argv[0]));
    return 0;
  }
  if (quarrow::IsVersionRequest(params)) {
    std::cout << "Quarrow " << QUARROW_VERSION << "\n";
    return 0;
  }
  // "--gui [FILE]" asks for the window: the command line never sees it.
  const quarrow::TGuiRequest gui = quarrow::ParseGuiRequest(params);
  if (!gui.Error.empty()) {
    const std::string app = quarrow::AppNameFromExecutable(argv[0]);
    std::cerr << app << ": " << quarrow::TerminalText(gui.Error) << '\n' << quarrow::UsageLine(app) << '\n';
    return quarrow::kExitUsage;
  }
  if (gui.Requested) params.clear();
  // A misspelt key would otherwise be ignored and the run go ahead without it (a real Replace
  // instead of a dry run): refuse it before anything is read or logged on.
  if (std::string error = quarrow::CheckCmdLineKeys(params); !error.empty()) {
    const std::string app = quarrow::AppNameFromExecutable(argv[0]);
    std::cerr << app << ": " << quarrow::TerminalText(error) << '\n'
              << quarrow::UsageLine(app) << "\nRun \"" << app << " --help\" for every key.\n";
    return quarrow::kExitUsage;
  }
  try {
    quarrow::InitializeProcess();
#ifdef QUARROW_WITH_UI
    quarrow::ui::InstallGuiRunner(gui.SessionFile);
#endif
    auto& app = quarrow::TQuarrow::Instance(argv[0], std::move(params));
    int exitCode = app.Run();
    quarrow::TApp::FreeInstance();
    return exitCode;
  } catch (const quarrow::EAbort&) {
    return quarrow::kExitFailure;
  } catch (const std::exception& error) {
    std::cerr << quarrow::TerminalText(error.what()) << '\n';
    return quarrow::kExitFailure;
  }
}
