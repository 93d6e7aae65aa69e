// The main window's saved sessions: the four "... Session" actions (an open dialog per kind), the
// "Recent Sessions" menu over the kinds' recent-file lists, and the session documents.
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <exception>
#include <string>

#include "base/UProductKey.h"
#include "platform/MruList.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "ui/UMainForm.h"
#include "ui/USessionDocument.h"

namespace quarrow::ui {

namespace {

// In the order of the session actions.
struct TSessionKind {
  const char* filter;
  const char* extension;
  const char* subKey;
};
constexpr TSessionKind kSessionKinds[] = {
    {"Import Table Session File (*.uld)", "uld", "TableSessions"},
    {"Import Qeury Session File (*.ulq)", "ulq", "QuerySessions"},
    {"Import All Tables Session File (*.ula)", "ula", "AllSessions"},
    {"Import Similar Tables Session File (*.uls)", "uls", "SimilarTablesSessions"},
};

}  // namespace

void TMainForm::BuildSessionActions() {
  for (int kind = 0; kind < static_cast<int>(sessionActions_.size()); ++kind) {
    connect(sessionActions_[kind], &QAction::triggered, this, [this, kind] { ChooseSessionFile(kind); });
  }
  recentSessions_ = new QMenu("Recent Sessions", this);
  connect(recentSessions_, &QMenu::aboutToShow, this, &TMainForm::FillRecentSessions);
}

const TConvertSessionObjectFactory& TMainForm::SessionFactory() {
  if (sessionFactory_ != nullptr) return *sessionFactory_;
  if (!ownSessionFactory_) ownSessionFactory_ = TDBToDBSessionObjectFactory::Create();
  return *ownSessionFactory_;
}

void TMainForm::ChooseSessionFile(int kind) {
  const TSessionKind& chosen = kSessionKinds[kind];
  QFileDialog dialog(this, sessionActions_[kind]->text());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A name typed without extension gets the kind's.
  dialog.setDefaultSuffix(chosen.extension);
  dialog.setNameFilters({chosen.filter, "Session Files (*.uld *.ulq *.uls *.ula)", "All Files (*)"});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenSession(dialog.selectedFiles().front());
}

TSessionDocument* TMainForm::OpenSessionFile(const QString& path) {
  TSessionDocument* document = nullptr;
  try {
    document = new TSessionDocument(SessionFactory(), path);
  } catch (const std::exception& error) {
    const QString message = "Can not open the session file " + path + ".\n" + QString::fromStdString(error.what());
    emit SessionOpenFailed(message);
    auto* box = new QMessageBox(QMessageBox::Critical, "Quarrow", message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return nullptr;
  }
  // Runs over the window's connections once logged on.
  document->EnableRun(source_, target_);
  QMdiSubWindow* window = documents_->addSubWindow(document);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(document->windowTitle());
  window->showMaximized();
  return document;
}

void TMainForm::FillRecentSessions() {
  recentSessions_->clear();
  for (const TSessionKind& kind : kSessionKinds) {
    std::vector<std::string> files;
    try {
      files = MruList(std::string(kProductRegistryKey) + "\\" + kind.subKey).Items();
    } catch (const std::exception&) {
      // An unreadable registry store lists no recent files.
    }
    for (const auto& file : files) {
      const QString path = QString::fromStdString(file);
      // No accelerator characters: an "&" in a file name stays an "&".
      QAction* action = recentSessions_->addAction(QString(path).replace("&", "&&"));
      connect(action, &QAction::triggered, this, [this, path] { OpenSession(path); });
    }
  }
  if (recentSessions_->isEmpty()) recentSessions_->addAction("(none)")->setEnabled(false);
}

}  // namespace quarrow::ui
