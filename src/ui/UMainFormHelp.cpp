// The Help menu. The maker's homepage, support mail and update check have no counterpart here and
// stay disabled; the manual is the installed README (the man page is "man quarrow").
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

#include "app/UApp.h"
#include "platform/Folders.h"
#include "ui/UMainForm.h"

namespace quarrow::ui {

namespace {

// The README installed beside the program (<prefix>/share/doc/quarrow), else the system's.
QString ManualFile() {
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("../share/doc/quarrow/README.md");
  for (const QString& file : {beside, QString("/usr/share/doc/quarrow/README.md")}) {
    if (QFileInfo::exists(file)) return QFileInfo(file).canonicalFilePath();
  }
  return {};
}

void OpenWithDesktop(QWidget* parent, const QString& file, const QString& missing) {
  if (file.isEmpty() || !QFileInfo::exists(file)) {
    QMessageBox::information(parent, "Quarrow", missing);
    return;
  }
  // Without a desktop to open it nothing happens, and that is no error.
  QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

}  // namespace

void TMainForm::BuildHelpActions(QMenu* help) {
  QAction* content = help->addAction("Content");
  connect(content, &QAction::triggered, this, [this] {
    OpenWithDesktop(this, ManualFile(), "The manual is not installed; \"man quarrow\" describes the command line.");
  });
  help->addSeparator();
  connect(help->addAction("Show Log"), &QAction::triggered, this, &TMainForm::ShowLog);
  QAction* exceptionFile = help->addAction("Open Exception File");
  connect(exceptionFile, &QAction::triggered, this, [this] {
    // Where the application object logs the window's errors.
    const std::string app = TApp::Exists() ? TApp::Instance().AppName : std::string("quarrow");
    const QString file = QString::fromStdString(AppDataFolder(app) + "exception.log");
    OpenWithDesktop(this, file, "No error has been logged: " + file + " does not exist.");
  });
  help->addSeparator();
  help->addAction(NewAction("Homepage", false));
  help->addAction(NewAction("Support Email", false));
  help->addSeparator();
  help->addAction(NewAction("Check Update", false));
  QAction* about = help->addAction("About Quarrow");
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, "About Quarrow",
                       QString("<b>Quarrow ") + QUARROW_VERSION +
                           "</b><p>Copies data from SQLite into Microsoft SQL Server.</p>"
                           "<p>Run <tt>quarrow --help</tt> for the command line.</p>");
  });
}

}  // namespace quarrow::ui
