#pragma once
// SQLite column defaults as SQL Server defaults. A default that has no SQL Server equivalent is
// left out with a warning rather than written as a literal it never meant.
#include <string>

namespace quarrow {

struct TTranslatedDefault {
  std::string Value;          // empty: no default
  bool IsExpression = false;  // written unquoted, in parentheses (a function, a binary literal)
  std::string Warning;        // set when the source had a default that is left out
};

// `sqliteDefault` as PRAGMA table_info reports it ("'abc'", "42", "NULL", "CURRENT_TIMESTAMP",
// "(1+1)"); `sourceType` the declared SQLite type, `destType` the SQL Server column type.
TTranslatedDefault SqliteDefaultForSqlServer(const std::string& sqliteDefault, const std::string& sourceType,
                                             const std::string& destType);

// A SQLite default that is a function of the clock (CURRENT_TIMESTAMP, datetime('now'), ...) as
// the SQL Server expression giving the same value for a column of `destType`; empty when the
// default is no such function, "?" when it is one Quarrow cannot translate.
std::string SqliteClockDefaultForSqlServer(const std::string& sqliteDefault, const std::string& destType);

}  // namespace quarrow
