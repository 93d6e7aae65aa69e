// The main window's "Window" menu and its log window. The documents are tabs, so the arranging
// entries of a window of overlapping documents become moving between tabs and closing them.
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

#include "ui/ULogViewerForm.h"
#include "ui/UMainForm.h"

namespace quarrow::ui {

void TMainForm::BuildWindowMenu() {
  struct TEntry {
    const char* caption;
    QKeySequence keys;
    void (QMdiArea::*slot)();
  };
  const TEntry entries[] = {
      {"&Next", QKeySequence(Qt::CTRL | Qt::Key_Tab), &QMdiArea::activateNextSubWindow},
      {"&Previous", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), &QMdiArea::activatePreviousSubWindow},
      {"C&lose", QKeySequence(Qt::CTRL | Qt::Key_F4), &QMdiArea::closeActiveSubWindow},
      {"Close &All", QKeySequence(), &QMdiArea::closeAllSubWindows},
  };
  for (const TEntry& entry : entries) {
    QAction* action = NewAction(entry.caption, false);
    action->setShortcut(entry.keys);
    connect(action, &QAction::triggered, documents_, entry.slot);
    // The shortcuts work with the menu closed.
    addAction(action);
    windowActions_ << action;
  }
  connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);
  connect(documents_, &QMdiArea::subWindowActivated, this, [this] {
    const bool any = !documents_->subWindowList().isEmpty();
    for (QAction* action : windowActions_) action->setEnabled(any);
  });
  FillWindowMenu();
}

void TMainForm::FillWindowMenu() {
  windowMenu_->clear();
  const QList<QMdiSubWindow*> windows = documents_->subWindowList();
  for (QAction* action : windowActions_) action->setEnabled(!windows.isEmpty());
  windowMenu_->addActions(windowActions_.mid(0, 2));
  windowMenu_->addSeparator();
  windowMenu_->addActions(windowActions_.mid(2));
  if (windows.isEmpty()) return;
  windowMenu_->addSeparator();
  int number = 1;
  for (QMdiSubWindow* window : windows) {
    // No accelerator characters from a caption: an "&" in it stays an "&".
    QString caption = window->windowTitle();
    caption.replace("&", "&&");
    if (number < 10) caption = QString("&%1 ").arg(number) + caption;
    QAction* action = windowMenu_->addAction(caption);
    action->setCheckable(true);
    action->setChecked(window == documents_->activeSubWindow());
    connect(action, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
      if (window) documents_->setActiveSubWindow(window);
    });
    ++number;
  }
}

TLogViewerForm* TMainForm::ShowLog() {
  if (logViewer_ == nullptr) logViewer_ = new TLogViewerForm(this);
  logViewer_->show();
  logViewer_->raise();
  logViewer_->activateWindow();
  return logViewer_;
}

}  // namespace quarrow::ui
