#pragma once
// The core's texts are UTF-8 std::strings; Qt's widgets take QStrings.
#include <QString>
#include <string>

namespace quarrow::ui {

inline QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace quarrow::ui
