#pragma once
// The "SSH" page of the SQL Server logon: whether the connection goes through an SSH tunnel, the
// SSH server, the user and how the user logs on (password, private key file with passphrase, or
// the SSH agent), and "Test Connection", which opens the tunnel to the database server and closes
// it again. Passwords and passphrases stay masked; they are stored only as the logon option
// stores them (scrambled, and only with "Save Password").
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quarrow {
class TDBLogonOption;
class TSSHConnectionOption;
}  // namespace quarrow

namespace quarrow::ui {

class TSerialWorker;

class TSSHLogonPage : public QWidget {
  Q_OBJECT

 public:
  // The captions of the "Authentication" choices.
  static constexpr const char* kPassword = "Password";
  static constexpr const char* kKeyFile = "Key File";
  static constexpr const char* kAgent = "SSH Agent";

  explicit TSSHLogonPage(QWidget* parent = nullptr);
  ~TSSHLogonPage() override;

  void LoadFromOption(const TDBLogonOption& option);
  void SaveToOption(TDBLogonOption& option) const;
  // "" when the SSH input is complete (or SSH is off), else the message; the field at fault gets
  // the focus.
  std::string Validate();
  // Opens the tunnel to the database server on the page's worker, then closes it; the answer
  // shows in the page and comes as TestFinished.
  void TestConnection();
  bool Testing() const { return testing_; }

  // The database server as the SSH server sees it (host, port), from the logon's other fields.
  std::function<std::pair<std::string, int>()> DatabaseServer;
  // Asked from the worker about a host key no known_hosts file holds; true accepts it.
  std::function<bool(const std::string& question)> ConfirmHostKey;

  QCheckBox* UseSSHBox() const { return useSSH_; }
  QLineEdit* HostEdit() const { return host_; }
  QLineEdit* PortEdit() const { return port_; }
  QLineEdit* UserEdit() const { return user_; }
  QComboBox* AuthenticationBox() const { return authentication_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* KeyFileEdit() const { return keyFile_; }
  QLineEdit* PassphraseEdit() const { return passphrase_; }
  QCheckBox* SavePasswordBox() const { return savePassword_; }
  QPushButton* TestButton() const { return test_; }
  QLabel* StatusLabel() const { return status_; }
  QLabel* ErrorLabel() const { return error_; }

 signals:
  void TestFinished(bool ok);

 private:
  void UpdateEnabled();
  void ChooseKeyFile();
  void ShowError(const std::string& message);
  void WriteSSHOption(TSSHConnectionOption& option) const;

  QCheckBox* useSSH_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QComboBox* authentication_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* keyFile_ = nullptr;
  QToolButton* browse_ = nullptr;
  QLineEdit* passphrase_ = nullptr;
  QCheckBox* savePassword_ = nullptr;
  QPushButton* test_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
  bool testing_ = false;
  std::unique_ptr<TSerialWorker> worker_;  // last: joins before the rest goes
};

}  // namespace quarrow::ui
