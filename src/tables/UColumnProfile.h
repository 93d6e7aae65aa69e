#pragma once
// What a SQLite table's columns actually hold. SQLite's declared types do not bind its data (a
// varchar(40) column may hold 1,000 characters, an untyped one integers and texts), so the types
// of a created table are chosen from one aggregate pass over the source table.
#include <map>
#include <string>
#include <vector>

#include "db/SqliteValueProfile.h"

namespace quarrow {

class TLogger;

class TDBHelper;
class TUniConnection;

// Column name (compared without regard to case) to its profile.
class TColumnProfiles {
 public:
  // nullptr for a column that was not profiled.
  const TColumnProfile* Find(const std::string& column) const;
  void Set(const std::string& column, const TColumnProfile& profile);
  bool Empty() const { return profiles_.empty(); }

 private:
  std::map<std::string, TColumnProfile> profiles_;  // keyed by the upper-cased name
};

// One scan of `table`, one aggregate per column; no row reaches the client. The texts of columns
// whose `declaredTypes` name a date are also measured by whether the date reader reads them.
TColumnProfiles ProfileSqliteTable(TUniConnection& connection, const TDBHelper& helper, const std::string& table,
                                   const std::vector<std::string>& columns,
                                   const std::vector<std::string>& declaredTypes = {}, TLogger* log = nullptr);
// The same over the result of a query whose result columns are `columns`.
TColumnProfiles ProfileSqliteQuery(TUniConnection& connection, const TDBHelper& helper, const std::string& sql,
                                   const std::vector<std::string>& columns, TLogger* log = nullptr);

}  // namespace quarrow
