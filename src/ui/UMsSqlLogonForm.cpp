#include "ui/UMsSqlLogonForm.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtCore/QRegularExpression>
#include <exception>
#include <memory>
#include <tuple>

#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UMsSqlDBDictionary.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/USSHConnection.h"
#include "db/USSHConnectionOption.h"
#include "db/UniConnection.h"
#include "ui/UFreeTdsServers.h"
#include "ui/UQueued.h"
#include "ui/USSHLogonPage.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

void TDropDownComboBox::showPopup() {
  emit AboutToDropDown();
  QComboBox::showPopup();
}

TMsSqlLogonForm::TMsSqlLogonForm(TDBLogon& logon, std::string side, QWidget* parent)
    : TDBLogonForm(logon, std::move(side), parent) {
  server_ = new QComboBox(this);
  server_->setEditable(true);
  for (const auto& name : ConfiguredFreeTdsServers()) server_->addItem(QString::fromStdString(name));
  server_->setCurrentText("127.0.0.1");
  Fields()->addRow("Server", server_);
  port_ = new QLineEdit("1433", this);
  port_->setMaximumWidth(90);
  Fields()->addRow("Port", port_);
  authentication_ = new QComboBox(this);
  authentication_->addItem(QString::fromUtf8(kWindowsAuthentication.data(), kWindowsAuthentication.size()));
  authentication_->addItem(QString::fromUtf8(kSqlServerAuthentication.data(), kSqlServerAuthentication.size()));
  Fields()->addRow("Authentication", authentication_);
  user_ = new QLineEdit(this);
  Fields()->addRow("Username", user_);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  Fields()->addRow("Password", password_);
  savePassword_ = new QCheckBox("Save Password", this);
  Fields()->addRow("", savePassword_);
  database_ = new TDropDownComboBox(this);
  database_->setEditable(true);
  database_->addItem("master");
  Fields()->addRow("Database", database_);

  ssh_ = new TSSHLogonPage(this);
  ssh_->DatabaseServer = [this] { return ServerBehindTunnel(); };
  ssh_->ConfirmHostKey = [this](const std::string& question) { return AskHostKeyFromWorker(question); };
  AddPage(ssh_, "SSH");

  connect(authentication_, &QComboBox::currentIndexChanged, this, &TMsSqlLogonForm::AuthenticationChanged);
  connect(database_, &TDropDownComboBox::AboutToDropDown, this, &TMsSqlLogonForm::ListDatabases);
  AuthenticationChanged();
}

void TMsSqlLogonForm::AuthenticationChanged() {
  const bool sqlServer = authentication_->currentText().toStdString() == kSqlServerAuthentication;
  user_->setEnabled(sqlServer);
  password_->setEnabled(sqlServer);
  savePassword_->setEnabled(sqlServer);
}

std::string TMsSqlLogonForm::ValidateInput() {
  if (server_->currentText().trimmed().isEmpty()) {
    server_->setFocus();
    return "Please input Server.";
  }
  bool number = false;
  const int port = port_->text().trimmed().toInt(&number);
  if (!number || port < 1 || port > 65535) {
    port_->setFocus();
    return "Please input a Port between 1 and 65535.";
  }
  if (std::string problem = ssh_->Validate(); !problem.empty()) {
    Pages()->setCurrentWidget(ssh_);
    ssh_->Validate();  // focuses the field, now that its page shows
    return problem;
  }
  return {};
}

std::pair<std::string, int> TMsSqlLogonForm::ServerBehindTunnel() const {
  // "host,port", "host:port" and a named instance ("host\\instance") reach the port given: the
  // instance lookup (UDP to the SQL Server Browser) does not pass a tunnel.
  QString host = server_->currentText().trimmed();
  int port = port_->text().trimmed().toInt();
  if (const qsizetype separator = host.indexOf(QRegularExpression("[,:]")); separator >= 0) {
    bool number = false;
    const int given = host.mid(separator + 1).trimmed().toInt(&number);
    if (number) port = given;
    host.truncate(separator);
  }
  if (const qsizetype instance = host.indexOf('\\'); instance >= 0) host.truncate(instance);
  return {host.toStdString(), port > 0 ? port : 1433};
}

void TMsSqlLogonForm::LoadFromOption(const TDBLogonOption& option) {
  const auto& mssql = dynamic_cast<const TMsSqlDBLogonOption&>(option);
  user_->setText(QString::fromStdString(mssql.Username));
  password_->setText(QString::fromStdString(mssql.Password));
  savePassword_->setChecked(mssql.SavePassword);
  server_->setCurrentText(mssql.Server.empty() ? QString("localhost") : QString::fromStdString(mssql.Server));
  bool number = false;
  const int port = QString::fromStdString(mssql.Port).toInt(&number);
  port_->setText(QString::number(number ? port : 1433));
  database_->setCurrentText(mssql.Database.empty() ? QString("master") : QString::fromStdString(mssql.Database));
  // The command line and session files may say "server" for SQL Server authentication.
  const std::string_view auth = mssql.UsesSqlServerAuthentication() ? kSqlServerAuthentication : kWindowsAuthentication;
  authentication_->setCurrentText(QString::fromUtf8(auth.data(), static_cast<qsizetype>(auth.size())));
  AuthenticationChanged();
  ssh_->LoadFromOption(option);
}

void TMsSqlLogonForm::SaveToOption(TDBLogonOption& option) const {
  auto& mssql = dynamic_cast<TMsSqlDBLogonOption&>(option);
  mssql.Username = user_->text().trimmed().toStdString();
  mssql.Password = password_->text().trimmed().toStdString();
  mssql.Server = server_->currentText().trimmed().toStdString();
  mssql.Database = database_->currentText().trimmed().toStdString();
  mssql.SavePassword = savePassword_->isChecked();
  mssql.Port = std::to_string(port_->text().trimmed().toInt());
  mssql.Authentication = authentication_->currentText().toStdString();
  ssh_->SaveToOption(option);
}

void TMsSqlLogonForm::ListDatabases() {
  if (listing_ || (listed_ && database_->currentText() == listedText_)) return;
  ShowError("");
  if (const std::string problem = ValidateInput(); !problem.empty()) {
    ShowError(problem);
    return;
  }
  // A connection of the list's own, to the server only; the side's connection stays untouched.
  TMsSqlDBLogonOption option;
  SaveToOption(option);
  auto connection = std::make_shared<TUniConnection>();
  connection->AssignSettings(Logon().Connection());
  connection->ProviderName = Logon().Connection().ProviderName;
  option.WriteToConnection(*connection);
  connection->Database.clear();
  // Through the tunnel when the logon uses one: the list never goes around it.
  std::shared_ptr<TSSHConnection> tunnel;
  if (option.UseSSH) {
    tunnel = std::make_shared<TSSHConnection>();
    WriteSSHOptionToTunnel(*option.SSHOption, *tunnel);
    std::tie(tunnel->RemoteHost, tunnel->RemotePort) = ServerBehindTunnel();
    tunnel->ConfirmHostKey = [this](const std::string& question) { return AskHostKeyFromWorker(question); };
  }
  listing_ = true;
  const QString typed = database_->currentText();
  Worker().Post([this, connection, tunnel, typed] {
    QStringList names;
    std::string error;
    try {
      if (tunnel) {
        tunnel->Connect();
        connection->Server = "127.0.0.1";
        connection->Port = tunnel->LocalPort;
      }
      connection->Open();
      auto dictionary = TDBObjectFactory::CreateDictionary(*connection);
      if (auto* mssql = dynamic_cast<TMsSqlDBDictionary*>(dictionary.get()); mssql != nullptr) {
        for (const auto& name : mssql->GetDatabaseNames()) names << QString::fromStdString(name);
      }
      connection->Close();
    } catch (const std::exception& e) {
      error = e.what();
    }
    connection->Close();
    if (tunnel) tunnel->Disconnect();
    RunOnObjectThread(this, [this, names, error, typed] {
      listing_ = false;
      if (!error.empty()) {
        ShowError(error);
        emit DatabasesListed(false);
        return;
      }
      database_->clear();
      database_->addItems(names);
      const int found = database_->findText(typed);
      database_->setCurrentIndex(found >= 0 ? found : 0);
      listed_ = true;
      listedText_ = database_->currentText();
      emit DatabasesListed(true);
    });
  });
}

}  // namespace quarrow::ui
