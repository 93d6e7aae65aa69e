#pragma once
// The red, selectable line under a form that says what is wrong with it; hidden until it does.
#include <QtWidgets/QLabel>

namespace quarrow::ui {

inline QLabel* NewErrorLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setStyleSheet("color: #b00000;");
  label->setVisible(false);
  return label;
}

}  // namespace quarrow::ui
