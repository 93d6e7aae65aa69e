#pragma once
// "Start a task - Quarrow": the four wizards, the four kinds of saved session with their recent
// files, and "Do not show on start".
#include <QtWidgets/QDialog>

class QCheckBox;

namespace quarrow::ui {

class TStartTaskDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TStartTaskDlg(QWidget* parent = nullptr);

  QCheckBox* NotShowBox() const { return notShow_; }

 signals:
  // A saved session of kind `kind` (0 table, 1 query, 2 all tables, 3 similar tables) is to be
  // chosen with an open dialog; the dialog has closed.
  void SessionKindChosen(int kind);
  // A recent session file was picked; the dialog has closed.
  void SessionFileChosen(const QString& path);

 private:
  QCheckBox* notShow_ = nullptr;
};

}  // namespace quarrow::ui
