// The T-SQL string functions. They count characters as SQL Server does in the server's
// collation (UTF-16 units), match by the collation, and read every value with its length, so a
// NUL inside a text is a character like any other.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Collation.h"
#include "Session.h"
#include "Utf.h"

namespace tds {

namespace {

// A text or blob argument with its length (numbers as their text).
std::string_view Arg(sqlite3_value* v) {
  const void* data = sqlite3_value_type(v) == SQLITE_BLOB ? sqlite3_value_blob(v) : sqlite3_value_text(v);
  const auto size = static_cast<size_t>(sqlite3_value_bytes(v));
  return data == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
}

bool AnyNull(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
  }
  return false;
}

bool IsBlob(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_BLOB; }

void ResultLike(sqlite3_context* ctx, sqlite3_value* like, std::string_view bytes) {
  if (IsBlob(like)) {
    sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_text(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
}

void Fail(sqlite3_context* ctx, int number, const std::string& message) {
  static_cast<Session*>(sqlite3_user_data(ctx))->SetFunctionError(StatementError(number, message));
  sqlite3_result_error(ctx, "tds error", -1);
}

// Bytes taken by the first `units` characters of a text (bytes of a blob); a character of two
// units is not split.
size_t PrefixBytes(std::string_view s, bool blob, int64_t units) {
  if (units <= 0) return 0;
  // A character takes at least as many bytes as units: enough units for the bytes take all.
  if (blob || units >= static_cast<int64_t>(s.size())) return std::min(s.size(), static_cast<size_t>(units));
  size_t pos = 0;
  int64_t used = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      if (used == units) break;
      ++used;
      ++pos;
      continue;
    }
    size_t next = pos;
    const int64_t width = NextCodePoint(s, next) >= 0x10000 ? 2 : 1;
    if (used + width > units) break;
    used += width;
    pos = next;
  }
  return pos;
}

int64_t Units(std::string_view s, bool blob) { return blob ? static_cast<int64_t>(s.size()) : static_cast<int64_t>(Utf16Length(s)); }

void Len(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (AnyNull(1, argv)) return sqlite3_result_null(ctx);
  std::string_view s = Arg(argv[0]);
  if (!IsBlob(argv[0])) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  }
  sqlite3_result_int64(ctx, Units(s, IsBlob(argv[0])));
}

// DATALENGTH(x): bytes as SQL Server stores them. The translation adds what only the expression's
// type tells: 'N' for an N-type, 'A' for char/varchar, and the size of a fixed-size type.
void DataLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int64_t fixedSize = sqlite3_value_int64(argv[2]);
  if (fixedSize > 0) return sqlite3_result_int64(ctx, fixedSize);
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_BLOB: return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    case SQLITE_INTEGER: {
      const int64_t v = sqlite3_value_int64(argv[0]);
      return sqlite3_result_int64(ctx, v >= INT32_MIN && v <= INT32_MAX ? 4 : 8);
    }
    case SQLITE_FLOAT: return sqlite3_result_int64(ctx, 8);
    default: break;
  }
  const std::string_view s = Arg(argv[0]);
  const bool ansi = Arg(argv[1]) == "A";
  sqlite3_result_int64(ctx, ansi ? static_cast<int64_t>(CodePointCount(s)) : 2 * static_cast<int64_t>(Utf16Length(s)));
}

void Left(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (AnyNull(2, argv)) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) return Fail(ctx, 536, "Invalid length parameter passed to the left function.");
  const std::string_view s = Arg(argv[0]);
  ResultLike(ctx, argv[0], s.substr(0, PrefixBytes(s, IsBlob(argv[0]), n)));
}

void Right(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (AnyNull(2, argv)) return sqlite3_result_null(ctx);
  const int64_t n = sqlite3_value_int64(argv[1]);
  if (n < 0) return Fail(ctx, 536, "Invalid length parameter passed to the right function.");
  const std::string_view s = Arg(argv[0]);
  const bool blob = IsBlob(argv[0]);
  ResultLike(ctx, argv[0], s.substr(PrefixBytes(s, blob, Units(s, blob) - n)));
}

void Substring(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (AnyNull(3, argv)) return sqlite3_result_null(ctx);
  const int64_t start = sqlite3_value_int64(argv[1]);
  const int64_t length = sqlite3_value_int64(argv[2]);
  if (length < 0) return Fail(ctx, 537, "Invalid length parameter passed to the substring function.");
  // Characters start .. start + length - 1, of those the value has (positions count from 1).
  const std::string_view s = Arg(argv[0]);
  const bool blob = IsBlob(argv[0]);
  const int64_t first = std::max<int64_t>(start, 1);
  const int64_t last = start > INT64_MAX - length ? INT64_MAX : start + length;  // one past the end
  if (last <= first) return ResultLike(ctx, argv[0], {});
  const size_t from = PrefixBytes(s, blob, first - 1);
  ResultLike(ctx, argv[0], s.substr(from, PrefixBytes(s.substr(from), blob, last - first)));
}

void CharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (AnyNull(2, argv)) return sqlite3_result_null(ctx);
  const std::string_view needle = Arg(argv[0]);
  const std::string_view hay = Arg(argv[1]);
  const bool blob = IsBlob(argv[1]);
  const int64_t start = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL ? sqlite3_value_int64(argv[2]) : 1;
  const size_t from = PrefixBytes(hay, blob, start - 1);
  std::optional<size_t> found;
  if (blob) {
    const size_t at = needle.empty() ? std::string_view::npos : hay.find(needle, from);
    if (at != std::string_view::npos) found = at;
  } else if (auto match = FindText(hay, needle, from)) {
    found = match->offset;
  }
  sqlite3_result_int64(ctx, found ? Units(hay.substr(0, *found), blob) + 1 : 0);
}

void Replace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (AnyNull(3, argv)) return sqlite3_result_null(ctx);
  const std::string_view s = Arg(argv[0]);
  const std::string_view find = Arg(argv[1]);
  const std::string_view with = Arg(argv[2]);
  std::string out;
  size_t pos = 0;
  for (auto match = FindText(s, find, 0); match; match = FindText(s, find, pos)) {
    out.append(s.substr(pos, match->offset - pos)).append(with);
    pos = match->offset + match->length;
  }
  out.append(s.substr(pos));
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// NCHAR(n): the UTF-16 unit n; CHAR(n): the code page 1252 byte n. NULL outside their range.
void NChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int64_t n = sqlite3_value_int64(argv[0]);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || n < 0 || n > 0xFFFF || (n >= 0xD800 && n <= 0xDFFF)) {
    return sqlite3_result_null(ctx);
  }
  std::string out;
  AppendUtf8(out, static_cast<char32_t>(n));
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void Char(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int64_t n = sqlite3_value_int64(argv[0]);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || n < 0 || n > 0xFF) return sqlite3_result_null(ctx);
  const std::string out = Cp1252ToUtf8(std::string(1, static_cast<char>(n)));
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void InstallTextFunctions(sqlite3* db, Session* session) {
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const Fn kFunctions[] = {
      {"tds_len", 1, Len},           {"tds_datalength", 3, DataLength}, {"tds_left", 2, Left},
      {"tds_right", 2, Right},       {"tds_substring", 3, Substring},   {"tds_charindex", 2, CharIndex},
      {"tds_charindex", 3, CharIndex}, {"tds_replace", 3, Replace},     {"tds_nchar", 1, NChar},
      {"tds_char", 1, Char},
  };
  for (const auto& f : kFunctions) {
    sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session, f.fn, nullptr,
                               nullptr, nullptr);
  }
}

}  // namespace tds
