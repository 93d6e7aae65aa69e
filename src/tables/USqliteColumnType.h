#pragma once
// The SQL Server type of a SQLite column: the one its declared type names, widened to what its
// values need where the declared type does not pin them down.
#include <string>

#include "tables/UColumnProfile.h"

namespace quarrow {

// N-types for text, float for REAL, SQLite's affinity rules for names of its own, the date types
// that keep their precision on SQL Server 2008 and later. With `values` (what the column holds):
// an untyped column becomes bigint, float, nvarchar(n) or varbinary(MAX) by its values, texts
// get the length of their longest value, decimals the precision and scale no value is rounded
// by, and a column mixing texts and numbers nvarchar(MAX).
std::string SqliteTypeForSqlServer(const std::string& declared, int serverMajorVersion,
                                   const TColumnProfile& values = {});

// How a column of the declared type is profiled: as a date (date, datetime, timestamp), a time of
// day (time) or a value.
TProfiledAs SqliteProfiledAs(const std::string& declared);

// The size written in a type's parentheses ("40" of varchar(40)): -1 when there is none, 0 for
// MAX, -2 when it is not a number.
long long DeclaredLength(const std::string& args);

// The largest length SQL Server allows a sized nvarchar.
constexpr int64_t kMaxSizedNVarChar = 4000;

}  // namespace quarrow
