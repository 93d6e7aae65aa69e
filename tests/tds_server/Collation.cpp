/*
 * Implements the server's case-insensitive, accent-sensitive text rules and registers them in a
 * SQLite connection. Compare turns each text into a stream of weights through WeightReader: a base
 * letter as primary and, for an accented letter, the code point itself as secondary. It decides on
 * the first primary difference and uses the first accent difference only when all letters match.
 * LIKE, FindText, UPPER and LOWER share LowerOf, UpperOf and SameCharacter, so matching agrees
 * with ordering on letter case. Decimals kept as text get a collation of their own that compares
 * by value. InstallCollations makes all of this visible to SQL.
 */
#include "Collation.h"

#include <cctype>
#include <string>

#include "SqlError.h"
#include "Utf.h"

namespace tds {

namespace {

// Base letters of the lower-case Latin letters U+00E0-U+017F: a letter with a diacritic sorts
// with its base letter and differs from it only at the accent level; '.' is a letter of its own,
// '*' one that stands for two letters (æ, œ).
constexpr std::string_view kLatinBase =
    "aaaaaa*ceeeeiiii.nooooo.ouuuuy.y"
    "aaaaaa" "cccccccc" "dddd" "eeeeeeeeee" "gggggggg" "hhhh" "iiiiiiiii" "..." "jj" "kk" "."  // U+0100-U+0138
    "llllllllll" "nnnnnn" "..." "oooooo" "**" "rrrrrr" "ssssssss" "tttttt" "uuuuuuuuuuuu" "ww" "yyy"
    "zzzzzz" ".";  // U+0139-U+017F
// One entry per code point from 0xE0 up to but not including 0x180, so kLatinBase[cp - 0xE0] is
// the base of cp.
static_assert(kLatinBase.size() == 0x180 - 0xE0);

// Returns the code point at pos and moves pos past it; bytes below 0x80 are taken as they are,
// without calling NextCodePoint.
char32_t Decode(std::string_view s, size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  return NextCodePoint(s, pos);
}

// A collation weight: the letter (primary) and its accent (secondary, 0 for none).
struct Weight {
  char32_t primary = 0;
  char32_t secondary = 0;
};

// The weights of a text, one character (or half of an expanded one) at a time.
class WeightReader {
 public:
  WeightReader(std::string_view text, bool unicode) : text_(text), unicode_(unicode) {}

  // A pending second letter of an expansion comes first and carries no accent. Otherwise the next
  // character is lower-cased before it is weighed, so letter case never reaches the weights, and
  // letters from 0xDF to 0x17F are looked up for their base.
  bool Next(Weight& w) {
    if (pending_ != 0) {
      w = {pending_, 0};
      pending_ = 0;
      return true;
    }
    while (pos_ < text_.size()) {
      const char32_t cp = LowerOf(Decode(text_, pos_));
      // Skipped without a weight, so in the N-type rules a text with a NUL between a and b
      // compares like ab.
      if (cp == 0 && unicode_) continue;  // no weight in the Windows rules
      w = {cp, 0};
      if (cp >= 0xDF && cp < 0x180) {
        const char base = cp == 0xDF ? '*' : kLatinBase[cp - 0xE0];
        if (base == '*') {
          // In the ANSI rules an expanding letter is not split: it keeps its own code point as its
          // primary weight, so it sorts apart from its two-letter spelling.
          if (!unicode_) return true;
          // ß = ss, æ = ae, œ = oe
          w.primary = cp == 0xDF ? U's' : cp == 0xE6 ? U'a' : U'o';
          // The second letter waits in pending_ for the next call, so ß against ss compares s with
          // s and then s with s.
          pending_ = cp == 0xDF ? U's' : U'e';
        } else if (base != '.') {
          // The primary weight is the base letter and the secondary is the code point itself, so
          // accented forms of one letter differ only at the accent level, and the plain letter,
          // with secondary 0, sorts before them when all else is equal.
          w = {static_cast<char32_t>(base), cp};
        }
      }
      return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  bool unicode_;
  size_t pos_ = 0;
  char32_t pending_ = 0;
};

// Trailing blanks (and, in the Windows rules, trailing NULs, which weigh nothing) do not count.
std::string_view WithoutTrailingBlanks(std::string_view s, bool unicode) {
  size_t end = s.size();
  while (end > 0 && (s[end - 1] == ' ' || (unicode && s[end - 1] == '\0'))) --end;
  return s.substr(0, end);
}

// Returns -1, 0 or 1. Example: äa against ab gives -1 from the second letter although the first
// accents differ, while a against ä gives -1 only from the accent. A side that runs out of letters
// first is less, whatever accent difference was seen.
int Compare(std::string_view a, std::string_view b, bool unicode) {
  a = WithoutTrailingBlanks(a, unicode);
  b = WithoutTrailingBlanks(b, unicode);
  WeightReader ra(a, unicode);
  WeightReader rb(b, unicode);
  int accent = 0;  // the first accent difference decides only when the letters are all equal
  Weight wa, wb;
  while (true) {
    const bool hasA = ra.Next(wa);
    const bool hasB = rb.Next(wb);
    if (!hasA || !hasB) return hasA ? 1 : hasB ? -1 : accent;
    if (wa.primary != wb.primary) return wa.primary < wb.primary ? -1 : 1;
    if (accent == 0 && wa.secondary != wb.secondary) accent = wa.secondary < wb.secondary ? -1 : 1;
  }
}

// SQLite compare callbacks get byte lengths with unterminated buffers, so the lengths bound the
// views; the first argument is the unused user data.
int CollateUnicode(void*, int na, const void* a, int nb, const void* b) {
  return Compare({static_cast<const char*>(a), static_cast<size_t>(na)},
                 {static_cast<const char*>(b), static_cast<size_t>(nb)}, true);
}

int CollateAnsi(void*, int na, const void* a, int nb, const void* b) {
  return Compare({static_cast<const char*>(a), static_cast<size_t>(na)},
                 {static_cast<const char*>(b), static_cast<size_t>(nb)}, false);
}

// Used for exact numerics kept as text, so ORDER BY, MIN and MAX put 9.5 below 10.25, which a
// comparison of bytes would not.
int CollateDecimal(void*, int na, const void* a, int nb, const void* b) {
  return CompareDecimalText({static_cast<const char*>(a), static_cast<size_t>(na)},
                            {static_cast<const char*>(b), static_cast<size_t>(nb)});
}

// A decimal text split into sign, whole digits without leading zeros and fraction digits
// without trailing zeros; false when the text is not a plain decimal.
struct DecimalParts {
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

// Example: -012.50 gives negative, whole 12 and fraction 5; 1e5, a lone point, a lone sign and the
// empty text are refused. Only ASCII digits are taken, with one leading sign and at most one
// point.
bool SplitDecimal(std::string_view s, DecimalParts& out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) out.negative = s[i++] == '-';
  const size_t wholeStart = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  out.whole = s.substr(wholeStart, i - wholeStart);
  if (i < s.size() && s[i] == '.') {
    const size_t fractionStart = ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    out.fraction = s.substr(fractionStart, i - fractionStart);
  }
  if (i != s.size() || (out.whole.empty() && out.fraction.empty())) return false;
  while (!out.whole.empty() && out.whole.front() == '0') out.whole.remove_prefix(1);
  while (!out.fraction.empty() && out.fraction.back() == '0') out.fraction.remove_suffix(1);
  if (out.whole.empty() && out.fraction.empty()) out.negative = false;  // -0 is 0
  return true;
}

// Example: abc against a%c: a matches, % records the place after it, c fails against b, so % takes
// b, and c then matches c. Characters are compared through SameCharacter, so letter case is
// ignored.
bool Matches(std::string_view value, std::string_view pattern, std::optional<char32_t> escape) {
  // Each pattern element other than % takes exactly one character, so one place to go back to
  // (the last %) is enough.
  size_t v = 0, p = 0;
  size_t starP = std::string_view::npos, starV = 0;
  while (v < value.size()) {
    bool matched = false;
    size_t nextP = p;
    if (p < pattern.size()) {
      size_t at = p;
      char32_t pc = Decode(pattern, at);
      // When the escape character is %, % is never a wildcard.
      if (pc == U'%' && !(escape && *escape == U'%')) {
        starP = at;
        starV = v;
        p = at;
        continue;
      }
      size_t vAt = v;
      const char32_t vc = Decode(value, vAt);
      // The character after the escape is compared literally, even when it is %, _ or [.
      if (escape && pc == *escape && at < pattern.size()) {
        pc = Decode(pattern, at);
        matched = SameCharacter(pc, vc);
      } else if (pc == U'_') {
        matched = true;
      } else if (pc == U'[') {
        // [abc], [a-f], [^abc]; an unclosed [ is an ordinary character.
        size_t q = at;
        const bool negate = q < pattern.size() && pattern[q] == '^';
        if (negate) ++q;
        bool inSet = false;
        bool closed = false;
        bool first = true;
        while (q < pattern.size()) {
          // A ] right after [ or [^ is a member of the set, not its end.
          if (pattern[q] == ']' && !first) {
            closed = true;
            ++q;
            break;
          }
          first = false;
          const char32_t low = Decode(pattern, q);
          char32_t high = low;
          // A - followed by ] is a member of the set rather than the start of a range.
          if (q + 1 < pattern.size() && pattern[q] == '-' && pattern[q + 1] != ']') {
            ++q;
            high = Decode(pattern, q);
          }
          const char32_t c = LowerOf(vc);
          // Ranges compare lower-cased code points, so [a-z] takes X.
          inSet = inSet || SameCharacter(vc, low) || (low != high && c >= LowerOf(low) && c <= LowerOf(high));
        }
        if (closed) {
          matched = inSet != negate;
          // Only a closed set moves the pattern past its ]. An unclosed [ leaves at just after the
          // [, so the rest of the pattern is read as ordinary characters.
          at = q;
        } else {
          matched = SameCharacter(pc, vc);
        }
      } else {
        matched = SameCharacter(pc, vc);
      }
      nextP = at;
      if (matched) {
        p = nextP;
        v = vAt;
        continue;
      }
    }
    // No % has been seen yet, so there is nothing to retry and the value fails.
    if (starP == std::string_view::npos) return false;
    // Let the last % take one more character.
    Decode(value, starV);
    v = starV;
    p = starP;
  }
  // Once the value is used up, what is left of the pattern may only be % signs, each matching
  // nothing.
  while (p < pattern.size()) {
    size_t at = p;
    if (Decode(pattern, at) != U'%' || (escape && *escape == U'%')) return false;
    p = at;
  }
  return true;
}

// A NULL in any argument gives NULL; an escape of anything but exactly one code point is an error.
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // SQLite calls like(pattern, value[, escape]).
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  auto text = [&](int i) {
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
    // The text is fetched before its byte count, so the count is that of the UTF-8 text just
    // produced; a null pointer becomes an empty view.
    return std::string_view(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(argv[i])));
  };
  std::optional<char32_t> escape;
  if (argc == 3) {
    const std::string_view e = text(2);
    if (CodePointCount(e) != 1) {
      sqlite3_result_error(ctx, "The invalid escape character was specified in a LIKE predicate.", -1);
      return;
    }
    size_t pos = 0;
    escape = Decode(e, pos);
  }
  // argv[1] is the value and argv[0] the pattern.
  sqlite3_result_int(ctx, LikeMatches(text(1), text(0), escape) ? 1 : 0);
}

// UPPER and LOWER change each character by the collation's case pairs (not only A-Z).
template <char32_t (*Change)(char32_t)>
void ChangeCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Numbers and blobs come back unchanged; only text is case-mapped.
  const int kind = sqlite3_value_type(argv[0]);
  if (kind == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (kind != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string_view in(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  std::string out;
  out.reserve(in.size());
  // Each code point is mapped on its own, so ß has no upper-case form here and stays as it is.
  for (size_t pos = 0; pos < in.size();) AppendUtf8(out, Change(Decode(in, pos)));
  // SQLITE_TRANSIENT makes SQLite copy out before the local string is destroyed.
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Example: 0x100 gives 0x101 (capital on the even code point), 0x139 gives 0x13A (capital on the
// odd one), and 0x178 gives 0xFF; code points outside the listed ranges come back unchanged.
char32_t LowerOf(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  if (cp >= 0x100 && cp <= 0x137 && cp != 0x130) return cp | 1;
  if (cp >= 0x139 && cp <= 0x148) return (cp & 1) != 0 ? cp + 1 : cp;
  if (cp >= 0x14A && cp <= 0x177) return cp | 1;
  if (cp == 0x178) return 0xFF;
  if (cp >= 0x179 && cp <= 0x17E) return (cp & 1) != 0 ? cp + 1 : cp;
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
  return cp;
}

// Mirrors LowerOf on the same ranges, except that 0x3C2 and 0x3C3 both give 0x3A3 while
// LowerOf(0x3A3) is 0x3C3, and 0xDF has no mapping.
char32_t UpperOf(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  if (cp == 0xFF) return 0x178;
  if (cp >= 0x100 && cp <= 0x137 && cp != 0x131) return cp & ~char32_t{1};
  if (cp >= 0x139 && cp <= 0x148) return (cp & 1) == 0 ? cp - 1 : cp;
  if (cp >= 0x14A && cp <= 0x177) return cp & ~char32_t{1};
  if (cp >= 0x179 && cp <= 0x17E) return (cp & 1) == 0 ? cp - 1 : cp;
  if (cp == 0x3C2) return 0x3A3;
  if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

// Case-insensitive but accent-sensitive: A and a are the same character, a and ä are not.
bool SameCharacter(char32_t a, char32_t b) { return a == b || LowerOf(a) == LowerOf(b); }

int CompareText(std::string_view a, std::string_view b, bool unicode) { return Compare(a, b, unicode); }

// If either text is not a plain decimal, the comparison falls back to bytes. Otherwise the sign
// decides first, then the number of whole digits, then those digits, then the fraction; for
// negatives the order of magnitudes is reversed. Example: -3 against -20 has magnitude -1 and so
// returns 1.
int CompareDecimalText(std::string_view a, std::string_view b) {
  DecimalParts x, y;
  if (!SplitDecimal(a, x) || !SplitDecimal(b, y)) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  if (x.negative != y.negative) return x.negative ? -1 : 1;
  int magnitude = 0;
  if (x.whole.size() != y.whole.size()) {
    magnitude = x.whole.size() < y.whole.size() ? -1 : 1;
  } else if (int c = x.whole.compare(y.whole); c != 0) {
    magnitude = c < 0 ? -1 : 1;
  } else if (int f = x.fraction.compare(y.fraction); f != 0) {
    magnitude = f < 0 ? -1 : 1;  // without trailing zeros, the shorter of two equal starts is less
  }
  return x.negative ? -magnitude : magnitude;
}

// Example: abc followed by two blanks LIKE abc fails, fails again with one blank dropped, then
// matches with both dropped. The same value LIKE abc with one blank matches once one blank is
// dropped, which dropping all blanks at once would miss.
bool LikeMatches(std::string_view value, std::string_view pattern, std::optional<char32_t> escape) {
  if (Matches(value, pattern, escape)) return true;
  // The value's trailing blanks may be left unmatched, one more at a time.
  while (!value.empty() && value.back() == ' ') {
    value.remove_suffix(1);
    if (Matches(value, pattern, escape)) return true;
  }
  return false;
}

// Steps through hay one code point at a time from from, comparing with SameCharacter; length is
// the span of hay that matched. An empty needle finds nothing.
std::optional<TextMatch> FindText(std::string_view hay, std::string_view needle, size_t from) {
  if (needle.empty()) return std::nullopt;
  for (size_t start = from; start < hay.size(); Decode(hay, start)) {
    size_t h = start, n = 0;
    bool all = true;
    while (all && n < needle.size()) all = h < hay.size() && SameCharacter(Decode(hay, h), Decode(needle, n));
    if (all) return TextMatch{start, h - start};
  }
  return std::nullopt;
}

// Only ASCII letters are upper-cased. Example: latin1_general_ci_as gives the server's collation,
// a name ending in _BIN2 gives BINARY, a name containing _CS_ raises 50000, and a name with none
// of these markers raises 448.
std::string CollationFor(const std::string& name, bool unicode) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "DATABASE_DEFAULT" || EndsWith(upper, "_CI_AS")) return unicode ? kUnicodeCollation : kAnsiCollation;
  if (EndsWith(upper, "_BIN") || EndsWith(upper, "_BIN2")) return "BINARY";
  if (upper.find("_CI_") != std::string::npos || upper.find("_CS_") != std::string::npos) {
    Raise(BatchError(50000, "Collation '" + name + "' is not supported by the TDS test server."));
  }
  Raise(BatchError(448, "Invalid collation '" + name + "'.", 16));
}

// SQLite collations and functions belong to one connection, so this has to run on every connection
// that uses them. Registering like replaces the two- and three-argument forms behind SQLite's LIKE
// operator, and upper and lower replace the built-in functions.
void InstallCollations(sqlite3* db) {
  sqlite3_create_collation_v2(db, kUnicodeCollation, SQLITE_UTF8, nullptr, CollateUnicode, nullptr);
  sqlite3_create_collation_v2(db, kAnsiCollation, SQLITE_UTF8, nullptr, CollateAnsi, nullptr);
  sqlite3_create_collation_v2(db, kDecimalCollation, SQLITE_UTF8, nullptr, CollateDecimal, nullptr);
  for (int args : {2, 3}) {
    sqlite3_create_function_v2(db, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Like, nullptr, nullptr,
                               nullptr);
  }
  sqlite3_create_function_v2(db, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ChangeCase<UpperOf>,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ChangeCase<LowerOf>,
                             nullptr, nullptr, nullptr);
}

}  // namespace tds
