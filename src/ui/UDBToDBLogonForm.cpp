#include "ui/UDBToDBLogonForm.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "db/UDBLogon.h"
#include "platform/TextUtil.h"
#include "ui/UMsSqlLogonForm.h"
#include "ui/USqliteLogonForm.h"

namespace quarrow::ui {

TDBLogonForm* CreateLogonForm(TDBLogon& logon, const std::string& side, QWidget* parent) {
  if (SameText(logon.DBType(), "Sqlite")) return new TSqliteLogonForm(logon, side, parent);
  return new TMsSqlLogonForm(logon, side, parent);
}

TDBToDBLogonForm::TDBToDBLogonForm(TDBLogon& source, TDBLogon& target, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Quarrow Logon");
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  source_ = CreateLogonForm(source, "Source", pages_);
  target_ = CreateLogonForm(target, "Dest", pages_);
  pages_->addTab(source_, source_->ProviderName() + " (Source)");
  pages_->addTab(target_, target_->ProviderName() + " (Target)");
  layout->addWidget(pages_, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
  buttons->addButton(QDialogButtonBox::Cancel);
  QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
  help->setEnabled(false);  // no help file on this platform yet
  layout->addWidget(buttons);
  connect(ok, &QPushButton::clicked, this, &TDBToDBLogonForm::Ok);
  connect(buttons, &QDialogButtonBox::rejected, this, &TDBToDBLogonForm::reject);
  // A connected source moves on to the target page.
  connect(source_, &TDBLogonForm::ConnectFinished, this, [this](bool connected) {
    if (connected && !target_->Logon().IsConnected()) pages_->setCurrentWidget(target_);
  });
  source_->InitForConnection();
  target_->InitForConnection();
  resize(520, 420);
}

void TDBToDBLogonForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  source_->InitForConnection();
  target_->InitForConnection();
}

void TDBToDBLogonForm::reject() {
  // A logon on its way keeps the dialog: its worker holds the side's connection.
  if (source_->Connecting() || target_->Connecting()) return;
  QDialog::reject();
}

void TDBToDBLogonForm::Ok() {
  if (source_->Connecting() || target_->Connecting()) return;
  if (!source_->Logon().IsConnected()) {
    pages_->setCurrentWidget(source_);
    QMessageBox::information(this, windowTitle(), "Please log on to source " + source_->ProviderName());
    return;
  }
  if (!target_->Logon().IsConnected()) {
    pages_->setCurrentWidget(target_);
    QMessageBox::information(this, windowTitle(), "Please log on to target " + target_->ProviderName());
    return;
  }
  accept();
}

bool TDBToDBLogonForm::Execute() {
  exec();
  return source_->Logon().IsConnected() && target_->Logon().IsConnected();
}

}  // namespace quarrow::ui
