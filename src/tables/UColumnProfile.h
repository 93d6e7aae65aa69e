#pragma once
// What a SQLite table's columns actually hold. SQLite's declared types do not bind its data (a
// varchar(40) column may hold 1,000 characters, an untyped one integers and texts), so the types
// of a created table are chosen from one aggregate pass over the source table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quarrow {

class TDBHelper;
class TUniConnection;

// Widths are those of the texts the reader delivers: lengths in UTF-16 code units, as SQL Server
// counts them; reals in their shortest round-trip digits.
struct TColumnProfile {
  int64_t Nulls = 0;
  int64_t Integers = 0;
  int64_t Reals = 0;
  int64_t Texts = 0;
  int64_t Blobs = 0;
  // Texts other than the words a number column reads as NULL ("", "-", "--", "N/A", "null").
  int64_t TextsBesideNullWords = 0;
  int64_t MinInteger = 0;
  int64_t MaxInteger = 0;
  // Reals whose text has an exponent ("1e+20") or is not finite: no decimal type takes them.
  int64_t RealsNotPlain = 0;
  int RealDigitsBeforePoint = 0;
  int RealDigitsAfterPoint = 0;
  int64_t LongestText = 0;       // of the text values
  int64_t LongestValueText = 0;  // of every value as read (numbers as their text, blobs in bytes)
  int64_t LongestBytes = 0;      // of every value as bytes (texts in UTF-8)

  int64_t Numbers() const { return Integers + Reals; }
  int64_t Values() const { return Integers + Reals + Texts + Blobs; }
};

// Column name (as the table declares it, compared without regard to case) to its profile.
class TColumnProfiles {
 public:
  // nullptr for a column that was not profiled.
  const TColumnProfile* Find(const std::string& column) const;
  void Set(const std::string& column, const TColumnProfile& profile);
  bool Empty() const { return profiles_.empty(); }

 private:
  std::map<std::string, TColumnProfile> profiles_;  // keyed by the upper-cased name
};

// One scan of `table` with an aggregate per column; no row reaches the client.
TColumnProfiles ProfileSqliteTable(TUniConnection& connection, const TDBHelper& helper, const std::string& table,
                                   const std::vector<std::string>& columns);

}  // namespace quarrow
