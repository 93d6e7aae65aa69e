#include "ui/UCellText.h"

#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidgetItem>

namespace quarrow::ui {

QVariant NullCellRole(int role) {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString(kNullCellText);
    case Qt::ForegroundRole:
      return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    case Qt::FontRole: {
      QFont font;
      font.setItalic(true);
      return font;
    }
    default:
      return {};
  }
}

void ShowNullItem(QTableWidgetItem& item) {
  for (int role : {Qt::DisplayRole, Qt::ForegroundRole, Qt::FontRole}) item.setData(role, NullCellRole(role));
}

QString HexText(std::string_view bytes) {
  return QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toUpper());
}

}  // namespace quarrow::ui
