#include "ui/UGuiRunner.h"

#include <QtWidgets/QApplication>
#include <cstdlib>
#include <iostream>

#include "app/UApp.h"
#include "app/UAppSettings.h"
#include "app/UDBToDB.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "ui/UMainForm.h"

namespace quarrow::ui {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt aborts the process when it finds no display; say so plainly instead.
bool HasDisplay() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM"); }

}  // namespace

void InstallGuiRunner(const std::string& sessionFile) {
  TDBToDB::SetGuiRunner([sessionFile](TDBToDB& app) {
    if (!HasDisplay()) {
      std::cerr << app.AppName << ": no display to open the window on (DISPLAY is not set); run \"" << app.AppName
                << " --help\" for the command line.\n";
      return kExitFailure;
    }
    int argc = 1;
    char name[] = "quarrow";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quarrow");
    // The desktop entry's name: the desktop shows its icon for the window.
    QGuiApplication::setDesktopFileName("quarrow");
    TAppSettings::Instance().Load();
    TMainForm window(*app.SourceDBFactory(), *app.DestDBFactory());
    window.SetSessionFactory(&app.SessionObjectFactory());
    if (!sessionFile.empty()) window.SetStartSessionFile(QString::fromStdString(sessionFile));
    window.show();
    return QApplication::exec();
  });
}

}  // namespace quarrow::ui
