/*
 * Turns a SQLite column default into something a SQL Server column of a given type can take. Clock
 * functions become SQL Server expressions. Other defaults are read as one literal (NULL, a boolean
 * word, a number, a hex integer, an X'..' blob or quoted text) and then fitted to the destination:
 * bits for boolean sources, hex bytes for binary columns and a number check for numeric ones.
 * SqliteDefaultForSqlServer tries SqliteClockDefaultForSqlServer first and falls back to the
 * literal path. Anything it cannot read is dropped with a warning instead of being guessed.
 */
#include "tables/USqliteDefault.h"

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Matches both datetime2 and datetime2(n); these columns get sysutcdatetime(), and other date
// types get getutcdate().
bool IsDateTime2(const std::string& type) { return StartsText("datetime2", type); }

// Outer parentheses around the whole text removed: "((0))" gives "0", "(1)+(2)" stays.
std::string WithoutOuterParentheses(std::string text) {
  // Each pass strips one pair, so "((0))" takes two passes; the loop ends once the first '(' is
  // not closed by the last character.
  for (;;) {
    text = Trim(text);
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return text;
    int depth = 0;
    char quote = 0;
    size_t closing = std::string::npos;
    // Looks for the ')' that closes the leading '(' and ignores parentheses inside quoted text,
    // such as ('(').
    for (size_t i = 0; i < text.size() && closing == std::string::npos; ++i) {
      char c = text[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        closing = i;
      }
    }
    // In "(1)+(2)" the first '(' closes at index 2, not at the end, so the text is returned
    // unchanged.
    if (closing != text.size() - 1) return text;
    text = text.substr(1, text.size() - 2);
  }
}

// 'it''s' gives it's; false when the text is not one literal quoted with `quote`.
bool Unquote(const std::string& text, char quote, std::string& value) {
  if (text.size() < 2 || text.front() != quote || text.back() != quote) return false;
  value.clear();
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == quote) {
      // A lone inner quote, or a doubled one that runs into the closing quote, means the text is
      // not a single literal; 'a'||'b' fails here at its second quote.
      if (i + 2 >= text.size() || text[i + 1] != quote) return false;
      ++i;
    }
    value += text[i];
  }
  return true;
}

// Takes an optional sign, digits with an optional fraction, and an exponent that has at least one
// digit. "-3", ".5", "1." and "2E+3" pass; ".", "e5", "1e" and "0x10" fail.
bool IsNumberLiteral(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

// Writes upper-case hex for each byte after "0x", high nibble first: "A" gives "0x41", and an
// empty text gives "0x".
std::string HexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex = "0x";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Takes exact names or names followed by their arguments, so "decimal(18, 2)" counts but "bigint2"
// does not; the caller passes the type in lower case.
bool IsNumberType(const std::string& type) {
  for (const char* name : {"bigint", "int", "smallint", "tinyint", "bit", "float", "real", "decimal", "numeric", "money",
                           "smallmoney"}) {
    if (type == name || StartsText(std::string(name) + "(", type)) return true;
  }
  return false;
}

bool IsBinaryType(const std::string& type) { return type.find("binary") != std::string::npos || type == "image"; }

// Boolean words and numbers as bits; other texts keep the rule that a "t" means true.
std::string BooleanDefault(const std::string& value) {
  const std::string v = LowerCase(Trim(value));
  // A number is true unless all of its digits are zero: "0.0" and "-0" give "0", and "2" gives
  // "1".
  if (IsNumberLiteral(v)) return v.find_first_of("123456789") == std::string::npos ? "0" : "1";
  for (const char* word : {"false", "f", "no", "n", "off"}) {
    if (v == word) return "0";
  }
  for (const char* word : {"yes", "y", "on"}) {
    if (v == word) return "1";
  }
  // So "true" and "t" give 1, while an unknown word with no t in it, such as "maybe", gives 0.
  return v.find('t') != std::string::npos ? "1" : "0";
}

}  // namespace

std::string SqliteClockDefaultForSqlServer(const std::string& sqliteDefault, const std::string& destType) {
  // Drops spaces and turns double quotes into single ones, so strftime('%Y-%m-%d %H:%M:%S', "now")
  // matches the forms below. This also removes the space inside the format, which is why those
  // forms are written without it.
  std::string raw = ReplaceAll(ReplaceAll(WithoutOuterParentheses(sqliteDefault), " ", ""), "\"", "'");
  const std::string v = LowerCase(raw);  // function names; strftime formats are compared as written
  const std::string type = LowerCase(destType);
  const bool text = type.find("char") != std::string::npos || type.find("text") != std::string::npos;
  // SQLite's clock defaults are UTC, in its text forms when stored as text.
  const std::string now = IsDateTime2(type) ? "sysutcdatetime()" : "getutcdate()";
  // Text columns get the clock formatted with convert styles 23, 108 and 120, whose outputs are
  // 10, 8 and 19 characters long, matching the nvarchar sizes.
  const std::string today = text ? "convert(nvarchar(10), getutcdate(), 23)" : "cast(getutcdate() as date)";
  const std::string clock = text ? "convert(nvarchar(8), getutcdate(), 108)" : "cast(sysutcdatetime() as time)";
  // CURRENT_TIMESTAMP depends on the column type: a text column gets the formatted string, a date
  // column the date, a time column the time, and any other type the full date and time.
  const std::string timestamp = text ? "convert(nvarchar(19), getutcdate(), 120)"
                                : type == "date"          ? today
                                : StartsText("time", type) ? clock
                                                           : now;
  if (v == "current_timestamp" || v == "datetime('now')") return timestamp;
  if (v == "current_date" || v == "date('now')") return today;
  if (v == "current_time" || v == "time('now')") return clock;
  if (StartsText("strftime(", v)) {
    if (raw == "strftime('%Y-%m-%d%H:%M:%S','now')" || raw == "strftime('%Y-%m-%dT%H:%M:%S','now')") return timestamp;
    if (raw == "strftime('%Y-%m-%d','now')") return today;
    // Gives seconds since the Unix epoch, counted from 1970-01-01 in UTC.
    if (raw == "strftime('%s','now')") return "datediff_big(second, '19700101', getutcdate())";
    return "?";
  }
  // Calls with more than 'now' as argument, such as datetime('now','localtime'), and random values
  // end up here and are reported as having no translation.
  for (const char* function : {"julianday(", "unixepoch(", "datetime(", "date(", "time(", "random(", "randomblob("}) {
    if (StartsText(function, v)) return "?";
  }
  // Empty means this is neither a clock nor a random function, so the caller reads it as a
  // literal.
  return {};
}

TTranslatedDefault SqliteDefaultForSqlServer(const std::string& sqliteDefault, const std::string& sourceType,
                                             const std::string& destType) {
  TTranslatedDefault result;
  const std::string raw = Trim(sqliteDefault);
  // A blank default returns an empty result: no value and no warning.
  if (raw.empty()) return result;
  const std::string type = LowerCase(Trim(destType));
  const std::string noEquivalent = "it has no SQL Server equivalent";

  // Clock functions are checked first, on the raw text, because they carry parentheses of their
  // own.
  std::string clock = SqliteClockDefaultForSqlServer(raw, type);
  if (clock == "?") {
    result.Warning = noEquivalent;
    return result;
  }
  if (!clock.empty()) {
    result.Value = clock;
    result.IsExpression = true;
    return result;
  }

  const std::string v = WithoutOuterParentheses(raw);
  std::string literal;
  bool bytes = false;
  // DEFAULT NULL gives no default and no warning.
  if (SameText(v, "null")) return result;
  if (SameText(v, "true") || SameText(v, "false")) {
    literal = SameText(v, "true") ? "1" : "0";
  } else if (IsNumberLiteral(v)) {
    literal = v.front() == '+' ? v.substr(1) : v;
  } else if (StartsText("0x", v) && v.size() > 2 && v.size() <= 18 && v.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
    literal = std::to_string(static_cast<long long>(std::stoull(v.substr(2), nullptr, 16)));
  } else if ((v.front() == 'x' || v.front() == 'X') && Unquote(v.substr(1), '\'', literal)) {
    bytes = true;
  } else if (!Unquote(v, '\'', literal) && !Unquote(v, '"', literal)) {
    result.Warning = noEquivalent;
    return result;
  }

  if (bytes) {
    if (!IsBinaryType(type)) {
      result.Warning = "it is bytes, which a column of type " + destType + " does not take";
      return result;
    }
    // x'0a' becomes the unquoted binary literal 0x0A.
    result.Value = "0x" + UpperCase(literal);
    result.IsExpression = true;
    return result;
  }
  // A boolean source's default becomes 0 or 1 before the number check below, so 'yes' is accepted
  // for an int column.
  if (ContainsText(sourceType, "bool") && (type == "bit" || IsNumberType(type))) literal = BooleanDefault(literal);
  if (IsBinaryType(type)) {
    // The bytes the load writes for such a value: its text.
    result.Value = HexOf(literal);
    result.IsExpression = true;
    return result;
  }
  // The check runs on the trimmed text, so ' 42 ' passes, while 'abc' for an int column is dropped
  // with a warning.
  if (IsNumberType(type) && !IsNumberLiteral(Trim(literal))) {
    result.Warning = "it is not a number, which a column of type " + destType + " needs";
    return result;
  }
  if (literal.empty()) {
    // An empty text is a default of its own, not the absence of one.
    result.Value = "N''";
    result.IsExpression = true;
    return result;
  }
  // Here IsExpression stays false, so the table creator writes the value quoted.
  result.Value = literal;
  return result;
}

}  // namespace quarrow
