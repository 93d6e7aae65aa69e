#pragma once
// The server's collation, SQL_Latin1_General_CP1_CI_AS: case-insensitive, accent-sensitive,
// trailing blanks not counted. N-types compare by Windows rules (NUL has no weight, "ß" equals
// "ss"); char, varchar and text by the SQL sort order, where every character has a weight. Both
// are installed in SQLite as collations, and the T-SQL functions whose results follow the
// collation (LIKE, CHARINDEX, REPLACE) match characters the same way.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace tds {

// SQLite collation names: N-types, the other character types, and the exact numerics (kept as
// text, compared by value).
inline constexpr const char* kUnicodeCollation = "tds_ci_as";
inline constexpr const char* kAnsiCollation = "tds_sql_ci_as";
inline constexpr const char* kDecimalCollation = "tds_decimal";

// Three-way comparison of two UTF-8 texts; `unicode` selects the N-type rules.
int CompareText(std::string_view a, std::string_view b, bool unicode);
// Three-way comparison of two decimal texts ("-12.50") by value.
int CompareDecimalText(std::string_view a, std::string_view b);

// The code point in upper and in lower case, as UPPER and LOWER change it.
char32_t UpperOf(char32_t cp);
char32_t LowerOf(char32_t cp);
// Whether two code points are the same character to the collation.
bool SameCharacter(char32_t a, char32_t b);

// `value` LIKE `pattern` [ESCAPE `escape`]: %, _, [set], [^set]; trailing blanks of the value do
// not count, those of the pattern do.
bool LikeMatches(std::string_view value, std::string_view pattern, std::optional<char32_t> escape);
// Byte offset of the first match of `needle` in `hay` at or after byte `from`, and the match's
// length in bytes; nullopt when there is none.
struct TextMatch {
  size_t offset;
  size_t length;
};
std::optional<TextMatch> FindText(std::string_view hay, std::string_view needle, size_t from);

// The SQLite collation for a COLLATE clause or a column declared with one: the server's own for
// database_default and any CI_AS collation, "BINARY" for a binary one. Raises 448 for a collation SQL
// Server does not have and 50000 for one this server does not provide.
std::string CollationFor(const std::string& name, bool unicode);

// The collations and the collation-aware functions (like, upper, lower) in a SQLite connection.
void InstallCollations(sqlite3* db);

}  // namespace tds
