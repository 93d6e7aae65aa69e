/*
 * Holds the text rules the reader and the profiler share, so that measured widths are those of the
 * delivered texts. They cover the shortest round-trip text of a double, the UTF-16 length of UTF-8
 * text, and the digits around the point of a plain decimal.
 */
#include "db/SqliteValueText.h"

#include <charconv>
#include <cstdio>

namespace quarrow {

std::string_view SqliteRealText(double value, char (&buffer)[kSqliteRealTextSize]) {
  auto [end, ec] = std::to_chars(buffer, buffer + kSqliteRealTextSize, value);
  if (ec != std::errc()) {
    // If to_chars reports an error, "%.17g", which also reads back as the same double, fills the
    // buffer instead.
    int n = std::snprintf(buffer, kSqliteRealTextSize, "%.17g", value);
    return {buffer, n > 0 ? static_cast<size_t>(n) : 0};
  }
  return {buffer, static_cast<size_t>(end - buffer)};
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    // For "a€😀", this counts 1 + 1 + 2 = 4 units.
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

bool DecimalPlaces(std::string_view text, int& before, int& after) {
  // One leading '-' is dropped: "-12.50" gives 2 and 2, and "0.5" gives 0 and 1.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  for (std::string_view part : {whole, fraction}) {
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
  }
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  before = static_cast<int>(whole.size());
  after = static_cast<int>(fraction.size());
  return true;
}

}  // namespace quarrow
