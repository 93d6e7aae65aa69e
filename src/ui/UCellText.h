#pragma once
// How every grid of the window shows a value: NULL as a grey, italic "(null)" so that it never
// looks like an empty text, binary values as hexadecimal digits. The SQL window's result model and
// the wizards' sample grids both draw through these, so a NULL reads alike everywhere.
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <string_view>

class QTableWidgetItem;

namespace quarrow::ui {

inline constexpr const char* kNullCellText = "(null)";

// The roles a NULL cell answers besides its text: the grey of disabled text and an italic font;
// an invalid QVariant for any other role.
QVariant NullCellRole(int role);
// Puts "(null)" with the NULL look into a table widget's item.
void ShowNullItem(QTableWidgetItem& item);
// Every byte as two upper-case hexadecimal digits.
QString HexText(std::string_view bytes);

}  // namespace quarrow::ui
