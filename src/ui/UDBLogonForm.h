#pragma once
// The logon page of one database side: the recent logons, the kind's own fields (supplied by the
// derived forms), "Connect" and the status. The connection opens on a worker thread; the page
// stays responsive and shows a failure's message in itself.
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <string>

namespace quarrow {
class TDBLogon;
class TDBLogonOption;
}  // namespace quarrow

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace quarrow::ui {

class TSerialWorker;

class TDBLogonForm : public QWidget {
  Q_OBJECT

 public:
  // `side` is "Source" or "Dest": the name under which the last logon of this side is kept.
  TDBLogonForm(TDBLogon& logon, std::string side, QWidget* parent = nullptr);
  ~TDBLogonForm() override;

  // Fills "Recent Databases" and shows the last logon of this side.
  void InitForConnection();
  void Connect();
  bool Connecting() const { return connecting_; }
  TDBLogon& Logon() const { return logon_; }
  QLabel* StatusLabel() const { return status_; }
  QLabel* ErrorLabel() const { return error_; }
  QPushButton* ConnectButton() const { return connect_; }
  // The connection's provider name ("SQLite", "SQL Server").
  QString ProviderName() const;
  QTabWidget* Pages() const { return pages_; }
  // Asked on the GUI thread whether to trust an SSH host key no known_hosts file holds (the
  // question shows its fingerprint); true keeps the key in Quarrow's list. A Yes/No box unless
  // replaced (tests).
  std::function<bool(const QString& question)> AskHostKey;
  // The same question asked from a worker thread: waits for the GUI thread's answer.
  bool AskHostKeyFromWorker(const std::string& question);

 signals:
  void ConnectFinished(bool connected);

 protected:
  // "" when the input is complete, else the message (the form focuses the field at fault).
  virtual std::string ValidateInput() = 0;
  virtual void LoadFromOption(const TDBLogonOption& option) = 0;
  virtual void SaveToOption(TDBLogonOption& option) const = 0;
  virtual std::string GetErrorSuffix() const { return {}; }
  // Called once the option is written into the connection, on the GUI thread.
  virtual void BeforeConnect() {}

  // The kind's fields go here, below "Recent Databases".
  QFormLayout* Fields() const { return fields_; }
  // A further page beside the fields ("SSH"); the page tabs show once there are two.
  void AddPage(QWidget* page, const QString& caption);
  const std::string& Side() const { return side_; }
  TSerialWorker& Worker() { return *worker_; }
  void ShowError(const std::string& message);
  void UpdateStatus();

 private:
  void RecentChosen(int row);

  TDBLogon& logon_;
  std::string side_;
  bool connecting_ = false;
  QComboBox* recent_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QFormLayout* fields_ = nullptr;
  QPushButton* connect_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
  std::unique_ptr<TSerialWorker> worker_;  // last: joins before the rest goes
};

}  // namespace quarrow::ui
