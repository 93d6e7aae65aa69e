#pragma once
// How SQLite values read as text. The reader and the SQL functions that measure a table's values
// in one aggregate query share it, so a column's measured widths are those of the texts the
// reader will deliver.
#include <cstddef>
#include <string_view>

struct sqlite3;

namespace quarrow {

constexpr size_t kSqliteRealTextSize = 32;

// The shortest digits that read back as the same double ("0.30000000000000004", "1e+300"):
// SQLite's own text of a REAL keeps only 15 digits.
std::string_view SqliteRealText(double value, char (&buffer)[kSqliteRealTextSize]);

// UTF-16 code units of UTF-8 text, as SQL Server counts the length of an N-type value.
size_t Utf16Length(std::string_view utf8);

// Registers on `db`:
//   quarrow_text_length(x): UTF-16 code units of the text x is read as (bytes for a blob);
//   quarrow_decimal_places(x, 0 | 1): digits before (0) or after (1) the point of that text for a
//     number, -1 when the text has an exponent or is not finite, NULL for other values.
void RegisterSqliteValueFunctions(sqlite3* db);

}  // namespace quarrow
