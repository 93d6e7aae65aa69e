#pragma once
// How SQLite values read as text: the reader and the measuring of a table's values (see
// SqliteValueProfile.h) share it, so measured widths are those of the texts the reader delivers.
#include <cstddef>
#include <string_view>

namespace quarrow {

constexpr size_t kSqliteRealTextSize = 32;

// The shortest digits that read back as the same double ("0.30000000000000004", "1e+300"):
// SQLite's own text of a REAL keeps only 15 digits.
std::string_view SqliteRealText(double value, char (&buffer)[kSqliteRealTextSize]);

// UTF-16 code units of UTF-8 text, as SQL Server counts the length of an N-type value.
size_t Utf16Length(std::string_view utf8);

// Digits before (leading zeros aside) and after the point of a plain decimal text such as
// "-12.50"; false for an exponent, inf or nan.
bool DecimalPlaces(std::string_view text, int& before, int& after);

}  // namespace quarrow
