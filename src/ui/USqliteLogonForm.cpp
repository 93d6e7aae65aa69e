#include "ui/USqliteLogonForm.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <exception>

#include "db/UDBLogon.h"
#include "db/USqliteDBLogonOption.h"
#include "db/UniConnection.h"
#include "platform/TextUtil.h"

namespace quarrow::ui {

namespace {
const char* const kSqliteFilter = "SQLite DB Files (*.db *.db3 *.sqlite)";
}

TSqliteLogonForm::TSqliteLogonForm(TDBLogon& logon, std::string side, QWidget* parent)
    : TDBLogonForm(logon, std::move(side), parent) {
  auto* fileRow = new QHBoxLayout;
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(260);
  browse_ = new QPushButton("...", this);
  browse_->setToolTip("Choose the SQLite file");
  browse_->setFixedWidth(32);
  new_ = new QPushButton("New ", this);
  // Only a target side may create its database file.
  new_->setVisible(Side() != "Source");
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse_);
  fileRow->addWidget(new_);
  Fields()->addRow("Sqlite File", fileRow);

  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  Fields()->addRow("Password", password_);
  savePassword_ = new QCheckBox("Save Password", this);
  Fields()->addRow("", savePassword_);
  unicode_ = new QCheckBox("Use Unicode", this);
  unicode_->setChecked(true);
  Fields()->addRow("", unicode_);

  connect(browse_, &QPushButton::clicked, this, &TSqliteLogonForm::Browse);
  connect(new_, &QPushButton::clicked, this, &TSqliteLogonForm::CreateNew);
}

void TSqliteLogonForm::Browse() {
  const QString name = QFileDialog::getOpenFileName(this, "Sqlite File", file_->text(), kSqliteFilter);
  if (!name.isEmpty()) file_->setText(name);
}

void TSqliteLogonForm::CreateNew() {
  QString name = QFileDialog::getSaveFileName(this, "New SQLite File", file_->text(), kSqliteFilter);
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty()) name += ".db";
  file_->setText(name);
  TUniConnection created;
  created.AssignSettings(Logon().Connection());
  created.ProviderName = Logon().Connection().ProviderName;
  created.Database = name.toStdString();
  created.SpecificOptions.push_back("ForceCreateDatabase=True");
  created.SpecificOptions.push_back("Direct=True");
  try {
    created.Open();
    created.Close();
  } catch (const std::exception& e) {
    ShowError(e.what() + GetErrorSuffix());
  }
}

std::string TSqliteLogonForm::ValidateInput() {
  if (!file_->text().trimmed().isEmpty()) return {};
  file_->setFocus();
  return "Please input Sqlite file name.";
}

void TSqliteLogonForm::LoadFromOption(const TDBLogonOption& option) {
  const auto& sqlite = dynamic_cast<const TSqliteDBLogonOption&>(option);
  file_->setText(QString::fromStdString(sqlite.Database));
  unicode_->setChecked(sqlite.UseUnicode != "False" && sqlite.UseUnicode != "0");
  password_->setText(QString::fromStdString(sqlite.Password));
  savePassword_->setChecked(sqlite.SavePassword);
}

void TSqliteLogonForm::SaveToOption(TDBLogonOption& option) const {
  auto& sqlite = dynamic_cast<TSqliteDBLogonOption&>(option);
  sqlite.Database = file_->text().trimmed().toStdString();
  sqlite.Password = password_->text().trimmed().toStdString();
  sqlite.SavePassword = savePassword_->isChecked();
  sqlite.UseUnicode = unicode_->isChecked() ? "True" : "False";
}

std::string TSqliteLogonForm::GetErrorSuffix() const { return "  Sqlite file: " + file_->text().toStdString(); }

}  // namespace quarrow::ui
