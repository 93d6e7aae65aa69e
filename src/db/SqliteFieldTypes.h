#pragma once
// The field kind of a SQLite column, from its declared type.
#include <string_view>

#include "db/UFieldTypes.h"

namespace quarrow {

// Declared type names the table knows map to their kinds; any other name follows SQLite's
// affinity rules (INT -> Largeint, CHAR/CLOB/TEXT -> Memo, BLOB or none -> Blob, REAL/FLOA/DOUB ->
// Float, else FMTBcd). `unicode` turns the character kinds into their wide forms.
TFieldType SqliteFieldType(std::string_view declaredType, bool unicode);

}  // namespace quarrow
