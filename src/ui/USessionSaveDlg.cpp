#include "ui/USessionSaveDlg.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "session/UTaskSession.h"
#include "ui/UQtText.h"

namespace quarrow::ui {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TSessionSaveDlg::TSessionSaveDlg(TTaskSession& session, QWidget* parent) : QDialog(parent), session_(session) {
  setWindowTitle("Save Session");
  std::string caption = session.FileName.empty() ? session.Describe() : session.FileName;
  std::string flat;
  for (char c : caption) {
    if (c == '\r') continue;
    if (c == '\n') {
      flat += "  ";
    } else {
      flat += c;
    }
  }
  auto* description = new QLabel(Text("Save Session (" + flat + ")"), this);
  description->setWordWrap(true);
  edit_ = new QLineEdit(Text(session.FileName), this);
  edit_->setObjectName("edtSessionFile");
  auto* browse = new QPushButton("...", this);
  browse->setFixedWidth(32);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  makeBatch_ = buttons->addButton("Save && Make Batch File", QDialogButtonBox::AcceptRole);
  makeBatch_->setObjectName("btnSaveAndBatch");
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Session File", this));
  row->addWidget(edit_, 1);
  row->addWidget(browse);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(description);
  layout->addLayout(row);
  layout->addWidget(buttons);
  resize(560, sizeHint().height());
  connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
    batchWanted_ = button == makeBatch_;
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, "Session File", edit_->text(), Text(session_.Filter));
    if (!name.isEmpty()) edit_->setText(name);
  });
}

std::string TSessionSaveDlg::CheckedFileName(const std::string& typed, const std::string& extension, std::string& error) {
  error.clear();
  std::string name = Trimmed(typed);
  if (name.empty()) {
    error = "Please choose/enter Sessoin file.";
    return {};
  }
  std::filesystem::path path(name);
  if (!path.has_parent_path()) {
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string folder = MyDocumentsFolder() + "/Quarrow";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    path = std::filesystem::path(folder) / name;
  }
  if (!path.has_extension()) path += "." + extension;
  name = path.string();
  if (::access(name.c_str(), F_OK) == 0) return name;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "Can not create Session file \"" + name + "\": " + std::strerror(errno) + ", please select another file.";
    return {};
  }
  const ssize_t written = ::write(fd, "\n", 1);
  (void)written;
  ::close(fd);
  return name;
}

void TSessionSaveDlg::accept() {
  std::string error;
  const std::string name = CheckedFileName(edit_->text().toStdString(), session_.Extension, error);
  if (!name.empty()) edit_->setText(Text(name));
  if (!error.empty()) {
    QMessageBox::warning(this, "Save Session", Text(error));
    edit_->setFocus();
    return;
  }
  fileName_ = name;
  QDialog::accept();
}

}  // namespace quarrow::ui
