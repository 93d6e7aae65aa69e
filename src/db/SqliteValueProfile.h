#pragma once
// What a column of SQLite values actually holds, measured in one scan by the aggregate SQL
// function quarrow_profile(x) that every SQLite connection of the provider has: SQLite's declared
// types do not bind its data, so the types of a table created from it are chosen from this.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace quarrow {

// Widths are those of the texts the reader delivers: lengths in UTF-16 code units, as SQL Server
// counts them; reals in their shortest round-trip digits.
struct TColumnProfile {
  int64_t Nulls = 0;
  int64_t Integers = 0;
  int64_t Reals = 0;
  int64_t Texts = 0;
  int64_t Blobs = 0;
  // Texts other than the words a number column reads as NULL ("", "-", "--", "N/A").
  int64_t TextsBesideNullWords = 0;
  // Texts no date format reads: a word that names no month, day or time mark ("word", "März" too:
  // the column then keeps its texts as texts), or longer than any date; in a column profiled as a
  // date (quarrow_profile(x, 1)), also any text the date reader does not read; in one profiled as
  // a time of day (quarrow_profile(x, 2)), any text in which it reads a day, which time would drop.
  int64_t TextsNotDates = 0;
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

  // The text quarrow_profile answers, and back; FromText raises on a text it did not make.
  std::string ToText() const;
  static TColumnProfile FromText(std::string_view text);
};

// How the date reader tells whether it reads a text (`dateReads`) and whether it reads a day in it
// (`dayReads`); installed once at start by the engine, which this layer does not see. Without
// them, only the words of a text are judged.
using TDateTextTest = bool (*)(std::string_view text);
void SetDateTextTests(TDateTextTest dateReads, TDateTextTest dayReads);

// What quarrow_profile's second argument says a column is declared as.
enum class TProfiledAs { Value = 0, Date = 1, TimeOfDay = 2 };

// Registers quarrow_profile(x) and quarrow_profile(x, TProfiledAs) on `db`.
void RegisterSqliteValueFunctions(sqlite3* db);

}  // namespace quarrow
