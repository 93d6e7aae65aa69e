#include "ui/UTextViewerForm.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace quarrow::ui {

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Text");
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("TextViewerMemo");
  memo_->setReadOnly(true);
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Hexadecimal digits have no blanks to wrap at.
  memo_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addWidget(buttons);
  resize(560, 380);
}

void TTextViewerForm::ShowText(const QString& text) {
  memo_->setPlainText(text);
  show();
  raise();
  activateWindow();
}

}  // namespace quarrow::ui
