#pragma once
// Installs the window as the program's GUI runner: `quarrow` without parameters opens it.
#include <string>

namespace quarrow::ui {

// `sessionFile`, when not empty, is opened in the window once it is up (quarrow --gui FILE).
void InstallGuiRunner(const std::string& sessionFile = {});

}  // namespace quarrow::ui
