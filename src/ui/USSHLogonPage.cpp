#include "ui/USSHLogonPage.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "db/UDBLogonOption.h"
#include "db/USSHConnection.h"
#include "db/USSHConnectionOption.h"
#include "platform/Folders.h"
#include "ui/UErrorLabel.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

namespace {

QLineEdit* Secret(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

TSSHLogonPage::TSSHLogonPage(QWidget* parent) : QWidget(parent), worker_(std::make_unique<TSerialWorker>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  auto* fields = new QFormLayout;
  fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  useSSH_ = new QCheckBox("Use SSH Tunnel", this);
  fields->addRow("", useSSH_);
  host_ = new QLineEdit(this);
  fields->addRow("SSH Host", host_);
  port_ = new QLineEdit("22", this);
  port_->setMaximumWidth(90);
  fields->addRow("SSH Port", port_);
  user_ = new QLineEdit(this);
  fields->addRow("SSH Username", user_);
  authentication_ = new QComboBox(this);
  authentication_->addItems({kPassword, kKeyFile, kAgent});
  fields->addRow("Authentication", authentication_);
  password_ = Secret(this);
  fields->addRow("SSH Password", password_);
  auto* keyRow = new QHBoxLayout;
  keyFile_ = new QLineEdit(this);
  browse_ = new QToolButton(this);
  browse_->setText("...");
  browse_->setToolTip("Choose the private key file");
  keyRow->addWidget(keyFile_, 1);
  keyRow->addWidget(browse_);
  fields->addRow("Key File", keyRow);
  passphrase_ = Secret(this);
  fields->addRow("Passphrase", passphrase_);
  savePassword_ = new QCheckBox("Save Password", this);
  fields->addRow("", savePassword_);
  layout->addLayout(fields);
  layout->addStretch(1);

  error_ = NewErrorLabel(this);
  layout->addWidget(error_);
  auto* bottom = new QHBoxLayout;
  test_ = new QPushButton("Test Connection", this);
  status_ = new QLabel(this);
  bottom->addWidget(test_);
  bottom->addWidget(status_, 1);
  layout->addLayout(bottom);

  connect(useSSH_, &QCheckBox::toggled, this, &TSSHLogonPage::UpdateEnabled);
  connect(authentication_, &QComboBox::currentIndexChanged, this, &TSSHLogonPage::UpdateEnabled);
  connect(browse_, &QToolButton::clicked, this, &TSSHLogonPage::ChooseKeyFile);
  connect(test_, &QPushButton::clicked, this, &TSSHLogonPage::TestConnection);
  UpdateEnabled();
}

TSSHLogonPage::~TSSHLogonPage() = default;

void TSSHLogonPage::UpdateEnabled() {
  const bool on = useSSH_->isChecked();
  const QString kind = authentication_->currentText();
  for (QWidget* field : std::initializer_list<QWidget*>{host_, port_, user_, authentication_, test_}) {
    field->setEnabled(on && !testing_);
  }
  password_->setEnabled(on && kind == kPassword);
  keyFile_->setEnabled(on && kind == kKeyFile);
  browse_->setEnabled(on && kind == kKeyFile);
  passphrase_->setEnabled(on && kind == kKeyFile);
  savePassword_->setEnabled(on && kind != kAgent);
}

void TSSHLogonPage::ChooseKeyFile() {
  const QString start = keyFile_->text().isEmpty() ? QString::fromStdString(HomeFolder() + "/.ssh") : keyFile_->text();
  const QString file = QFileDialog::getOpenFileName(this, "SSH Key File", start);
  if (!file.isEmpty()) keyFile_->setText(file);
}

void TSSHLogonPage::LoadFromOption(const TDBLogonOption& option) {
  const TSSHConnectionOption& ssh = *option.SSHOption;
  useSSH_->setChecked(option.UseSSH);
  host_->setText(QString::fromStdString(ssh.SSHHost));
  port_->setText(QString::number(ssh.SSHPort > 0 ? ssh.SSHPort : 22));
  user_->setText(QString::fromStdString(ssh.SSHUserName));
  password_->setText(QString::fromStdString(ssh.SSHPassword));
  keyFile_->setText(QString::fromStdString(ssh.SSHKeyFile));
  passphrase_->setText(QString::fromStdString(ssh.SSHPassphrase));
  savePassword_->setChecked(ssh.SSHSavePassword);
  // What the tunnel will do with these values: a key file, else a password, else the agent.
  const char* kind = !ssh.SSHKeyFile.empty() ? kKeyFile : !ssh.SSHPassword.empty() ? kPassword : kAgent;
  authentication_->setCurrentText(kind);
  UpdateEnabled();
}

void TSSHLogonPage::WriteSSHOption(TSSHConnectionOption& ssh) const {
  const QString kind = authentication_->currentText();
  ssh.SSHHost = host_->text().trimmed().toStdString();
  ssh.SSHPort = port_->text().trimmed().toInt();
  ssh.SSHUserName = user_->text().trimmed().toStdString();
  ssh.SSHSavePassword = savePassword_->isChecked() && kind != kAgent;
  // Only what the chosen way of logging on uses: the tunnel picks its way from what is set.
  ssh.SSHPassword = kind == kPassword ? password_->text().toStdString() : std::string();
  ssh.SSHKeyFile = kind == kKeyFile ? keyFile_->text().trimmed().toStdString() : std::string();
  ssh.SSHPassphrase = kind == kKeyFile ? passphrase_->text().toStdString() : std::string();
}

void TSSHLogonPage::SaveToOption(TDBLogonOption& option) const {
  option.UseSSH = useSSH_->isChecked();
  WriteSSHOption(*option.SSHOption);
}

std::string TSSHLogonPage::Validate() {
  if (!useSSH_->isChecked()) return {};
  if (host_->text().trimmed().isEmpty()) {
    host_->setFocus();
    return "Please input SSH Host.";
  }
  bool number = false;
  const int port = port_->text().trimmed().toInt(&number);
  if (!number || port < 1 || port > 65535) {
    port_->setFocus();
    return "Please input an SSH Port between 1 and 65535.";
  }
  const QString kind = authentication_->currentText();
  if (kind == kPassword && password_->text().isEmpty()) {
    password_->setFocus();
    return "Please input SSH Password.";
  }
  if (kind == kKeyFile && keyFile_->text().trimmed().isEmpty()) {
    keyFile_->setFocus();
    return "Please choose the SSH Key File.";
  }
  return {};
}

void TSSHLogonPage::ShowError(const std::string& message) {
  error_->setText(QString::fromStdString(message));
  error_->setVisible(!message.empty());
}

void TSSHLogonPage::TestConnection() {
  if (testing_) return;
  ShowError("");
  status_->setText("");
  status_->setStyleSheet("");
  if (!useSSH_->isChecked()) {
    ShowError("Please tick \"Use SSH Tunnel\" first.");
    emit TestFinished(false);
    return;
  }
  if (const std::string problem = Validate(); !problem.empty()) {
    ShowError(problem);
    emit TestFinished(false);
    return;
  }
  auto option = std::make_shared<TSSHConnectionOption>();
  WriteSSHOption(*option);
  const auto [remoteHost, remotePort] = DatabaseServer ? DatabaseServer() : std::pair<std::string, int>{};
  testing_ = true;
  UpdateEnabled();
  status_->setText("Connecting ...");
  setCursor(Qt::BusyCursor);
  auto confirm = ConfirmHostKey;
  worker_->Post([this, option, remoteHost = remoteHost, remotePort = remotePort, confirm] {
    std::string error;
    try {
      TSSHConnection tunnel;
      WriteSSHOptionToTunnel(*option, tunnel);
      tunnel.RemoteHost = remoteHost;
      tunnel.RemotePort = remotePort;
      tunnel.ConfirmHostKey = confirm;
      // Connecting checks that the SSH server reaches the database server's port.
      tunnel.Connect();
      tunnel.Disconnect();
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "The SSH tunnel could not be opened";
    }
    RunOnObjectThread(this, [this, error] {
      testing_ = false;
      unsetCursor();
      UpdateEnabled();
      status_->setText(error.empty() ? "Successful!" : "Cannot Connect.");
      status_->setStyleSheet(error.empty() ? "color: #007000;" : "color: #b00000;");
      ShowError(error);
      emit TestFinished(error.empty());
    });
  });
}

}  // namespace quarrow::ui
