#pragma once
// What a statement the window ran came to: a message (red for an error, black otherwise) above
// the statement's text, read-only, and Close.
#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;

namespace quarrow::ui {

class TSqlMessageForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSqlMessageForm(QWidget* parent = nullptr);

  void ShowMessage(const QString& message, const QString& sql, bool error);

  QLabel* MessageLabel() const { return message_; }
  QPlainTextEdit* SqlText() const { return sql_; }

 private:
  QLabel* message_ = nullptr;
  QPlainTextEdit* sql_ = nullptr;
};

}  // namespace quarrow::ui
