#include "db/SqliteValueText.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace quarrow {

namespace {

// Digits before and after the point of a plain decimal text; false for an exponent, inf or nan.
bool DecimalPlaces(std::string_view text, int& before, int& after) {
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

// The text a number is read as: integers in decimal, reals in their shortest digits.
std::string_view NumberText(sqlite3_value* value, char (&buffer)[kSqliteRealTextSize]) {
  if (sqlite3_value_type(value) == SQLITE_FLOAT) return SqliteRealText(sqlite3_value_double(value), buffer);
  auto [end, ec] = std::to_chars(buffer, buffer + kSqliteRealTextSize, sqlite3_value_int64(value));
  return {buffer, static_cast<size_t>(end - buffer)};
}

void TextLengthFunction(sqlite3_context* context, int, sqlite3_value** args) {
  sqlite3_value* value = args[0];
  char buffer[kSqliteRealTextSize];
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return;
    case SQLITE_BLOB: sqlite3_result_int64(context, sqlite3_value_bytes(value)); return;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      size_t bytes = static_cast<size_t>(sqlite3_value_bytes(value));
      sqlite3_result_int64(context, static_cast<sqlite3_int64>(Utf16Length({text, bytes})));
      return;
    }
    default: sqlite3_result_int64(context, static_cast<sqlite3_int64>(NumberText(value, buffer).size())); return;
  }
}

void DecimalPlacesFunction(sqlite3_context* context, int, sqlite3_value** args) {
  int type = sqlite3_value_type(args[0]);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return;
  char buffer[kSqliteRealTextSize];
  int before = 0;
  int after = 0;
  if (!DecimalPlaces(NumberText(args[0], buffer), before, after)) {
    sqlite3_result_int(context, -1);
    return;
  }
  sqlite3_result_int(context, sqlite3_value_int(args[1]) == 0 ? before : after);
}

}  // namespace

std::string_view SqliteRealText(double value, char (&buffer)[kSqliteRealTextSize]) {
  auto [end, ec] = std::to_chars(buffer, buffer + kSqliteRealTextSize, value);
  if (ec != std::errc()) {
    int n = std::snprintf(buffer, kSqliteRealTextSize, "%.17g", value);
    return {buffer, n > 0 ? static_cast<size_t>(n) : 0};
  }
  return {buffer, static_cast<size_t>(end - buffer)};
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

void RegisterSqliteValueFunctions(sqlite3* db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  if (sqlite3_create_function_v2(db, "quarrow_text_length", 1, flags, nullptr, TextLengthFunction, nullptr, nullptr,
                                 nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db, "quarrow_decimal_places", 2, flags, nullptr, DecimalPlacesFunction, nullptr,
                                 nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

}  // namespace quarrow
