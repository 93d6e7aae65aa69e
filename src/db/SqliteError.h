#pragma once
// SQLite's failures as the project's database error: the message SQLite gives, with its result
// codes and whether the database file is still usable.
#include <string>

#include "db/DatabaseError.h"

struct sqlite3;

namespace quarrow {

// The facts of extended result code `extendedCode`.
TDatabaseErrorFacts SqliteErrorFacts(int extendedCode);
// The error of the last failed call on `db`, `message` as its text (SQLite's own by default).
EDatabaseError SqliteError(sqlite3* db);
EDatabaseError SqliteError(sqlite3* db, const std::string& message);

}  // namespace quarrow
