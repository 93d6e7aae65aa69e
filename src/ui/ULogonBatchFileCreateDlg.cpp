#include "ui/ULogonBatchFileCreateDlg.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <filesystem>

#include "batch/UBatchOptions.h"
#include "db/UDBLogonOption.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"
#include "ui/UQtText.h"
#include "ui/UTaskListForm.h"

namespace quarrow::ui {

namespace {

// cron and systemd start a script in the home folder: every name in it is absolute.
std::string AbsoluteName(const QLineEdit& edit) {
  const std::string name = Trim(edit.text().toStdString());
  return name.empty() ? name : std::filesystem::absolute(name).lexically_normal().string();
}

// One side's panel: its kind and its logon as a command line, the password hidden.
QGroupBox* SidePanel(TDBLogonOption* option, const char* side, QLabel*& text, QWidget* parent) {
  auto* box = new QGroupBox(parent);
  const std::string name = option != nullptr ? option->GetDisplayName() : std::string();
  if (!name.empty()) box->setTitle(Text(name + " (" + side + ")"));
  text = new QLabel(Text(option != nullptr ? HidePassword(Trim(option->GetCmdLineParams())) : std::string()), box);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(text);
  box->setVisible(option != nullptr);
  return box;
}

}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TDBLogonOption* source, TDBLogonOption* target, QWidget* parent)
    : QDialog(parent), source_(source), target_(target) {
  setWindowTitle("Create Batch File");
  setObjectName("TLogonBatchFileCreateDlg");
  QGroupBox* sourceBox = SidePanel(source, "Source DB", sourceText_, this);
  QGroupBox* targetBox = SidePanel(target, "Target DB", targetText_, this);

  auto* files = new QGridLayout;
  auto addFile = [&](int row, const QString& caption, const char* objectName, QLineEdit*& edit,
                     std::function<QString(const QString&)> choose) {
    auto* label = new QLabel(caption, this);
    edit = new QLineEdit(this);
    edit->setObjectName(objectName);
    label->setBuddy(edit);
    auto* browse = new QPushButton("...", this);
    browse->setFixedWidth(32);
    files->addWidget(label, row, 0);
    files->addWidget(edit, row, 1);
    files->addWidget(browse, row, 2);
    QLineEdit* field = edit;
    connect(browse, &QPushButton::clicked, this, [field, choose] {
      const QString name = choose(field->text());
      if (!name.isEmpty()) field->setText(name);
    });
    return label;
  };
  sessionLabel_ = addFile(0, "Session File", "edtSessionFile", session_, [this](const QString& current) {
    return QFileDialog::getOpenFileName(this, sessionLabel_->text(), current,
                                        "Session files (*.uld *.ulq *.uls *.ula);;All files (*)");
  });
  addFile(1, "Log File", "edtLogFile", log_, [this](const QString& current) {
    return QFileDialog::getSaveFileName(this, "Log File", current, "Log files (*.log);;All files (*)");
  });
  addFile(2, "Batch File", "edtBatchFile", batch_, [this](const QString& current) {
    QFileDialog dialog(this, "Batch File", current, "Shell scripts (*.sh)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("sh");
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  });
  files->setColumnStretch(1, 1);

  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("btnOK");
  ok_->setDefault(true);
  schedule_ = new QPushButton("Create && Schedule Task", this);
  schedule_->setObjectName("btnSchedule");
  auto* cancel = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(schedule_);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(sourceBox);
  layout->addWidget(targetBox);
  layout->addLayout(files);
  layout->addStretch(1);
  layout->addLayout(buttons);
  resize(640, sizeHint().height());

  connect(ok_, &QPushButton::clicked, this, [this] {
    if (!Create()) return;
    Message(Text("File " + created_ + " Created."));
    if (OnOpenFile) {
      OnOpenFile(created_);
    } else if (QGuiApplication::platformName() != "offscreen") {
      // Without a desktop to open it nothing happens, and that is no error.
      QDesktopServices::openUrl(QUrl::fromLocalFile(Text(created_)));
    }
    accept();
  });
  connect(schedule_, &QPushButton::clicked, this, [this] {
    if (!Create()) return;
    if (OnSchedule) {
      OnSchedule(created_);
    } else {
      TTaskListForm tasks(this);
      tasks.StartNewTask(created_);
      tasks.exec();
    }
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLogonBatchFileCreateDlg::SetMode(const std::string& mode) {
  const bool task = SameText(mode, "task");
  key_ = task ? "task" : "session";
  sessionLabel_->setText(task ? "Task File" : "Session File");
}

void TLogonBatchFileCreateDlg::SetSessionFile(const std::string& sessionFile) {
  session_->setText(Text(sessionFile));
  const TBatchFileNames names = BatchFileNamesForSession(sessionFile);
  log_->setText(Text(names.LogFile));
  batch_->setText(Text(names.BatchFile));
}

void TLogonBatchFileCreateDlg::Message(const QString& text) {
  if (OnMessage) {
    OnMessage(text);
  } else {
    QMessageBox::information(this, windowTitle(), text);
  }
}

bool TLogonBatchFileCreateDlg::Create() {
  TLogonBatchOptions options;
  options.Key = key_;
  options.ProgramPath = ProgramPath;
  options.SourceOption = source_;
  options.TargetOption = target_;
  options.SessionFile = AbsoluteName(*session_);
  options.LogFile = AbsoluteName(*log_);
  options.BatchFile = AbsoluteName(*batch_);
  if (!options.Validate()) {
    Message(Text(options.Error));
    return false;
  }
  // The logons would go into a new file that runs nothing.
  if (!FileExists(options.SessionFile)) {
    Message(Text("session file not found: " + options.SessionFile));
    session_->setFocus();
    return false;
  }
  try {
    options.CreateBatchFile();
  } catch (const std::exception& error) {
    Message(Text(error.what()));
    return false;
  }
  created_ = options.BatchFile;
  return true;
}

bool TLogonBatchFileCreator::CreateBatch(QWidget* parent) const {
  TLogonBatchFileCreateDlg dialog(source_, target_, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool TLogonBatchFileCreator::CreateBatchForSession(QWidget* parent, const std::string& sessionFile) const {
  TLogonBatchFileCreateDlg dialog(source_, target_, parent);
  dialog.SetSessionFile(sessionFile);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace quarrow::ui
