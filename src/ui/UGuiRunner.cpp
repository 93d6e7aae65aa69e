#include "ui/UGuiRunner.h"

#include <QtWidgets/QApplication>

#include "app/UAppSettings.h"
#include "app/UDBToDB.h"
#include "ui/UMainForm.h"

namespace quarrow::ui {

void InstallGuiRunner() {
  TDBToDB::SetGuiRunner([](TDBToDB& app) {
    int argc = 1;
    char name[] = "quarrow";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quarrow");
    TAppSettings::Instance().Load();
    TMainForm window(*app.SourceDBFactory(), *app.DestDBFactory());
    window.show();
    return QApplication::exec();
  });
}

}  // namespace quarrow::ui
