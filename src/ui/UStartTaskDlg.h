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

 private:
  QCheckBox* notShow_ = nullptr;
};

}  // namespace quarrow::ui
