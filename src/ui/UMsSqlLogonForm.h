#pragma once
// The SQL Server logon page: server (host or freetds.conf name), port, authentication, user,
// password and database; the database list is read from the server on the page's worker.
#include <QtWidgets/QComboBox>
#include <string>
#include <utility>

#include "ui/UDBLogonForm.h"

class QCheckBox;
class QLineEdit;

namespace quarrow::ui {

class TSSHLogonPage;

// A combo box that tells when its list is about to drop down.
class TDropDownComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 signals:
  void AboutToDropDown();
};

class TMsSqlLogonForm : public TDBLogonForm {
  Q_OBJECT

 public:
  TMsSqlLogonForm(TDBLogon& logon, std::string side, QWidget* parent = nullptr);

  QComboBox* ServerBox() const { return server_; }
  QLineEdit* PortEdit() const { return port_; }
  QComboBox* AuthenticationBox() const { return authentication_; }
  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QComboBox* DatabaseBox() const { return database_; }
  TSSHLogonPage* SSHPage() const { return ssh_; }
  // The database server's host and port as the SSH server is to reach them.
  std::pair<std::string, int> ServerBehindTunnel() const;
  // Reads the server's databases into the database box on the worker, unless the box was listed
  // with its current text already.
  void ListDatabases();

 signals:
  void DatabasesListed(bool ok);

 protected:
  std::string ValidateInput() override;
  void LoadFromOption(const TDBLogonOption& option) override;
  void SaveToOption(TDBLogonOption& option) const override;

 private:
  void AuthenticationChanged();

  QComboBox* server_ = nullptr;
  QLineEdit* port_ = nullptr;
  QComboBox* authentication_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* savePassword_ = nullptr;
  TDropDownComboBox* database_ = nullptr;
  TSSHLogonPage* ssh_ = nullptr;
  bool listing_ = false;
  bool listed_ = false;
  QString listedText_;
};

}  // namespace quarrow::ui
