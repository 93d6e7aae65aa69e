#include "ui/UStartTaskDlg.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <string>

#include "app/UAppSettings.h"
#include "base/UProductKey.h"
#include "platform/RegistryStore.h"

namespace quarrow::ui {

namespace {

struct TTaskKind {
  const char* wizard;
  const char* session;
  const char* subKey;
};

constexpr TTaskKind kKinds[] = {
    {"Import From Table", "Import From Table", "TableSessions"},
    {"Import From Query", "Import From Query", "QuerySessions"},
    {"Import All Tables", "Import All Tables", "AllSessions"},
    {"Import Similar Tables", "Import Similar Tables", "SimilarTablesSessions"},
};

QToolButton* Link(const QString& text, QStyle::StandardPixmap pixmap, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setIcon(parent->style()->standardIcon(pixmap));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  // The wizards come with their own windows; until then the links only show what is to come.
  button->setEnabled(false);
  return button;
}

}  // namespace

TStartTaskDlg::TStartTaskDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Start a task - Quarrow");
  auto* layout = new QVBoxLayout(this);
  auto* sections = new QHBoxLayout;

  auto* wizard = new QGroupBox("Wizard", this);
  auto* wizardLayout = new QVBoxLayout(wizard);
  for (const auto& kind : kKinds) wizardLayout->addWidget(Link(kind.wizard, QStyle::SP_FileDialogNewFolder, wizard));
  wizardLayout->addStretch(1);
  sections->addWidget(wizard);

  auto* sessions = new QGroupBox("Open Saved Session", this);
  auto* sessionLayout = new QGridLayout(sessions);
  RegistryStore store;
  int row = 0;
  for (const auto& kind : kKinds) {
    QToolButton* link = Link(kind.session, QStyle::SP_DialogOpenButton, sessions);
    link->setEnabled(true);
    connect(link, &QToolButton::clicked, this, [this, row] {
      accept();
      emit SessionKindChosen(row);
    });
    sessionLayout->addWidget(link, row, 0);
    auto* recent = new QToolButton(sessions);
    recent->setText("...");
    recent->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(recent);
    try {
      for (const auto& file : store.ReadList(std::string(kProductRegistryKey) + "\\" + kind.subKey)) {
        // No accelerator characters: an "&" in a file name stays an "&".
        const QString path = QString::fromStdString(file);
        QAction* action = menu->addAction(QString(path).replace("&", "&&"));
        connect(action, &QAction::triggered, this, [this, path] {
          accept();
          emit SessionFileChosen(path);
        });
      }
    } catch (const std::exception&) {
      // An unreadable store lists no recent files.
    }
    recent->setMenu(menu);
    sessionLayout->addWidget(recent, row, 1);
    ++row;
  }
  sessionLayout->setRowStretch(row, 1);
  sections->addWidget(sessions);
  layout->addLayout(sections);

  auto* bottom = new QHBoxLayout;
  notShow_ = new QCheckBox("Do not show on start", this);
  notShow_->setChecked(!TAppSettings::Instance().ShowLaunch);
  auto* close = new QPushButton("Close", this);
  bottom->addWidget(notShow_);
  bottom->addStretch(1);
  bottom->addWidget(close);
  layout->addLayout(bottom);

  connect(notShow_, &QCheckBox::toggled, this, [](bool notShow) {
    TAppSettings& settings = TAppSettings::Instance();
    settings.ShowLaunch = !notShow;
    settings.Save();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quarrow::ui
