#pragma once
// The whole of one long value of a result grid, read-only: a long text as it is, a binary value as
// hexadecimal digits (a grid cell shows only their beginning).
#include <QtWidgets/QDialog>

class QPlainTextEdit;

namespace quarrow::ui {

class TTextViewerForm : public QDialog {
  Q_OBJECT

 public:
  explicit TTextViewerForm(QWidget* parent = nullptr);

  // Shows `text` and brings the viewer to the front.
  void ShowText(const QString& text);
  QPlainTextEdit* Memo() const { return memo_; }

 private:
  QPlainTextEdit* memo_ = nullptr;
};

}  // namespace quarrow::ui
