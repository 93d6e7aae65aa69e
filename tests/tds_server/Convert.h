#pragma once
// Converting a value to a column's type the way SQL Server does on INSERT and UPDATE: range and
// precision checks, rounding, code page 1252 for varchar, truncation errors, and the stored form.
#include <string>
#include <string_view>

#include "SqlError.h"
#include "SqlType.h"
#include "Value.h"

namespace tds {

struct ColumnTarget {
  std::string tableFullName;  // "db.schema.table", as truncation errors name it
  std::string columnName;
};

// The SQL Server type name of a value as it arrived ("int", "nvarchar", "varchar", ...).
std::string SourceTypeName(const Value& value);

// Converts for storing in a column; raises SqlException on failure.
Value ConvertForColumn(const Value& value, const SqlType& type, const ColumnTarget& target);
// Whether ConvertForColumn would keep a value of this kind as it is (so it can be stored without
// it): Unicode texts into nvarchar and bytes into varbinary, each within the column's length, and
// whole numbers into bigint. `bytes` is the text or the bytes.
bool ColumnKeepsAsIs(Value::Kind kind, bool unicode, std::string_view bytes, const SqlType& type);
// Explicit CONVERT/CAST (no column): same rules but strings are cut instead of raising 2628.
Value ConvertExplicit(const Value& value, const SqlType& type);

// SQL Server's text form of a float for conversion to strings (style 0: six significant digits).
std::string FloatToText(double value);

}  // namespace tds
