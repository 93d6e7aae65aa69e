#include "ui/USqlMessageForm.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "ui/USqlHighlighter.h"

namespace quarrow::ui {

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TSqlMessageForm");
  setWindowTitle("Sql Message");
  message_ = new QLabel(this);
  message_->setObjectName("lblMessage");
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sql_ = new QPlainTextEdit(this);
  sql_->setObjectName("edtSql");
  sql_->setReadOnly(true);
  sql_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sql_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  new TSqlHighlighter(sql_->document());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message_);
  layout->addWidget(sql_, 1);
  layout->addWidget(buttons);
  resize(560, 340);
}

void TSqlMessageForm::ShowMessage(const QString& message, const QString& sql, bool error) {
  message_->setText(message);
  message_->setStyleSheet(error ? "color: #c00000" : "color: black");
  sql_->setPlainText(sql);
}

}  // namespace quarrow::ui
