#include "ui/UDBLogonForm.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "ui/UErrorLabel.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

TDBLogonForm::TDBLogonForm(TDBLogon& logon, std::string side, QWidget* parent)
    : QWidget(parent), logon_(logon), side_(std::move(side)), worker_(std::make_unique<TSerialWorker>()) {
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setTabBarAutoHide(true);
  pages_->setDocumentMode(true);
  auto* general = new QWidget(pages_);
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->setContentsMargins(0, 6, 0, 0);
  fields_ = new QFormLayout;
  fields_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  recent_ = new QComboBox(general);
  recent_->setObjectName("cbbRecentDatabases");
  fields_->addRow("Recent Databases", recent_);
  generalLayout->addLayout(fields_);
  generalLayout->addStretch(1);
  pages_->addTab(general, "General");
  layout->addWidget(pages_, 1);

  AskHostKey = [this](const QString& question) {
    return QMessageBox::question(this, "SSH Host Key", question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };

  error_ = NewErrorLabel(this);
  layout->addWidget(error_);

  auto* bottom = new QHBoxLayout;
  connect_ = new QPushButton("Connect", this);
  connect_->setObjectName("btnConnect");
  status_ = new QLabel(this);
  status_->setObjectName("lblConnect");
  bottom->addWidget(connect_);
  bottom->addWidget(status_, 1);
  layout->addLayout(bottom);

  connect(connect_, &QPushButton::clicked, this, &TDBLogonForm::Connect);
  connect(recent_, &QComboBox::activated, this, &TDBLogonForm::RecentChosen);
}

TDBLogonForm::~TDBLogonForm() = default;

void TDBLogonForm::AddPage(QWidget* page, const QString& caption) { pages_->addTab(page, caption); }

bool TDBLogonForm::AskHostKeyFromWorker(const std::string& question) {
  bool accepted = false;
  QMetaObject::invokeMethod(
      this, [this, &accepted, &question] { accepted = AskHostKey && AskHostKey(QString::fromStdString(question)); },
      Qt::BlockingQueuedConnection);
  return accepted;
}

QString TDBLogonForm::ProviderName() const { return QString::fromStdString(logon_.Connection().ProviderName); }

void TDBLogonForm::InitForConnection() {
  TDBLogonOption& option = logon_.GetLogonOption();
  const auto entries = option.GetRecentEntries();
  recent_->clear();
  for (const auto& entry : entries) recent_->addItem(QString::fromStdString(entry));
  if (!entries.empty()) {
    const std::string last = option.ReadLastEntry(side_);
    const auto found = std::find(entries.begin(), entries.end(), last);
    const int row = found == entries.end() ? 0 : static_cast<int>(found - entries.begin());
    recent_->setCurrentIndex(row);
    RecentChosen(row);
  } else {
    LoadFromOption(option);
  }
  UpdateStatus();
}

void TDBLogonForm::RecentChosen(int row) {
  if (row < 0) return;
  TDBLogonOption& option = logon_.GetLogonOption();
  option.LoadFromRegistry(recent_->itemText(row).toStdString());
  LoadFromOption(option);
}

void TDBLogonForm::UpdateStatus() {
  const bool connected = logon_.IsConnected();
  status_->setText(connected ? "Connected." : "Not Connected.");
  status_->setStyleSheet(connected ? "color: #007000;" : "");
}

void TDBLogonForm::ShowError(const std::string& message) {
  error_->setText(QString::fromStdString(message));
  error_->setVisible(!message.empty());
}

void TDBLogonForm::Connect() {
  if (connecting_) return;
  ShowError("");
  if (const std::string problem = ValidateInput(); !problem.empty()) {
    ShowError(problem);
    return;
  }
  status_->setText("Connecting ...");
  status_->setStyleSheet("");
  TDBLogonOption& option = logon_.GetLogonOption();
  TUniConnection& connection = logon_.Connection();
  try {
    logon_.Logoff();
    SaveToOption(option);
    option.WriteToConnections(connection, option.UseSSH ? &logon_.Tunnel() : nullptr);
    BeforeConnect();
  } catch (const std::exception& e) {
    status_->setText("Cannot Connect.");
    status_->setStyleSheet("color: #b00000;");
    ShowError(e.what() + GetErrorSuffix());
    emit ConnectFinished(false);
    return;
  }
  connecting_ = true;
  setCursor(Qt::BusyCursor);
  connect_->setEnabled(false);
  // The GUI thread leaves the connection and the tunnel alone until the answer arrives.
  worker_->Post([this] {
    std::string error;
    try {
      logon_.OpenConnection([this](const std::string& question) { return AskHostKeyFromWorker(question); });
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "The connection failed";
    }
    RunOnObjectThread(this, [this, error] {
      connecting_ = false;
      unsetCursor();
      connect_->setEnabled(true);
      TDBLogonOption& opened = logon_.GetLogonOption();
      if (error.empty()) {
        try {
          const std::string entry = logon_.GetConnectionDescription();
          opened.SaveToRegistry(entry);
          opened.WriteLastEntry(entry, side_);
          TLog::Global().Debug(opened.GetLogText());
        } catch (const std::exception& e) {
          ShowError(std::string("The logon could not be stored: ") + e.what());
        }
        status_->setText("Connected.");
        status_->setStyleSheet("color: #007000;");
        emit ConnectFinished(true);
        return;
      }
      status_->setText("Cannot Connect.");
      status_->setStyleSheet("color: #b00000;");
      ShowError(error + GetErrorSuffix());
      emit ConnectFinished(false);
    });
  });
}

}  // namespace quarrow::ui
