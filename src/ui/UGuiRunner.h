#pragma once
// Installs the window as the program's GUI runner: `quarrow` without parameters opens it.
namespace quarrow::ui {

void InstallGuiRunner();

}  // namespace quarrow::ui
