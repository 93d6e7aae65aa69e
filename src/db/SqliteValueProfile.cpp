/*
 * Implements the quarrow_profile aggregate SQL function. SQLite calls ProfileStep once per value
 * with a TColumnProfile kept in the aggregate context. Each value is sorted by its stored type
 * into counts, integer range, decimal places and longest widths, and texts are also tested against
 * the null words and date words. For columns marked as dates or times, texts are also tested with
 * the reader tests installed through SetDateTextTests and shared by every connection. ProfileFinal
 * answers with ToText's space-separated numbers, which FromText parses back.
 */
#include "db/SqliteValueProfile.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "db/SqliteError.h"
#include "db/SqliteValueText.h"

namespace quarrow {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The texts a number column reads as NULL (the words "null" and "(null)" are texts like any other).
bool IsNumberNullWord(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // After blanks are trimmed, this matches "", "-", "--" and "n/a" in any case; |0x20 lowers only
  // the letter positions. " N/A " matches, "NA" does not.
  return text.empty() || text == "-" || text == "--" ||
         (text.size() == 3 && (text[0] | 0x20) == 'n' && text[1] == '/' && (text[2] | 0x20) == 'a');
}

// Whether `text` can be a date or time as the date formats write them: digits, separators, and
// only the English words of months, days and time marks. Texts without letters pass (blank
// texts and dashes are each column's own business).
bool MayBeDate(std::string_view text) {
  constexpr size_t kLongestDate = 64;
  // Longer texts are refused without a scan.
  if (text.size() > kLongestDate) return false;
  static constexpr std::string_view kWords[] = {
      "jan", "january", "feb", "february", "mar", "march", "apr", "april", "may", "jun", "june", "jul", "july",
      "aug", "august", "sep", "sept", "september", "oct", "october", "nov", "november", "dec", "december",
      "mon", "monday", "tue", "tues", "tuesday", "wed", "wednesday", "thu", "thur", "thurs", "thursday", "fri",
      "friday", "sat", "saturday", "sun", "sunday", "am", "pm", "a", "p", "m", "t", "z", "utc", "gmt",
      "st", "nd", "rd", "th"};
  size_t i = 0;
  // Non-letters pass, and each run of letters, lowered, must be one of kWords. "3rd March 2024"
  // passes ("rd", "march"), "2024-01-01T10:00Z" passes ("t", "z"), and "word" fails.
  while (i < text.size()) {
    // |0x20 maps A–Z onto a–z, so only ASCII letters land in the range.
    auto isLetter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;  // no date format writes letters beyond ASCII
    if (!isLetter(text[i])) {
      ++i;
      continue;
    }
    char word[12];
    size_t n = 0;
    while (i < text.size() && isLetter(text[i])) {
      // A run longer than 12 letters cannot be one of kWords, whose longest has 9, so it fails
      // before word overflows.
      if (n == sizeof word) return false;
      word[n++] = static_cast<char>(text[i++] | 0x20);
    }
    const std::string_view w(word, n);
    if (std::find(std::begin(kWords), std::end(kWords), w) == std::end(kWords)) return false;
  }
  return true;
}

void Longest(int64_t& longest, int64_t length) { longest = std::max(longest, length); }

// These are read from step callbacks on any connection. Each load sees a whole pointer, either
// null or one that was stored.
std::atomic<TDateTextTest> dateReadsTest{nullptr};
std::atomic<TDateTextTest> dayReadsTest{nullptr};

// Whether a text of a column declared as a date or a time fits it: the cheap test of the words
// first, then, where the reader has told how it reads, the reader itself.
bool FitsDeclaredDate(std::string_view text, TProfiledAs declared) {
  if (!MayBeDate(text)) return false;
  if (declared == TProfiledAs::TimeOfDay) {
    const TDateTextTest dayReads = dayReadsTest.load(std::memory_order_relaxed);
    // A time of day fits when the reader finds no day in it. Without a reader, every text that
    // passed the word test fits.
    return dayReads == nullptr || !dayReads(text);
  }
  const TDateTextTest dateReads = dateReadsTest.load(std::memory_order_relaxed);
  return dateReads == nullptr || dateReads(text);
}

// quarrow_profile(x) and quarrow_profile(x, TProfiledAs): the second argument marks a column
// declared as a date or a time, whose texts are also asked of the date reader (too slow to ask
// for every column).
void ProfileStep(sqlite3_context* context, int argc, sqlite3_value** args) {
  // On the first call SQLite zero-fills this memory, and the all-zero bytes stand for a profile
  // whose fields are all 0, like their defaults. Null means no memory.
  auto* p = static_cast<TColumnProfile*>(sqlite3_aggregate_context(context, sizeof(TColumnProfile)));
  if (p == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  sqlite3_value* value = args[0];
  char buffer[kSqliteRealTextSize];
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: ++p->Nulls; return;
    case SQLITE_INTEGER: {
      const int64_t v = sqlite3_value_int64(value);
      // The first integer sets both bounds and later ones widen them: 5 then -3 gives min -3 and
      // max 5.
      p->MinInteger = p->Integers == 0 ? v : std::min(p->MinInteger, v);
      p->MaxInteger = p->Integers == 0 ? v : std::max(p->MaxInteger, v);
      ++p->Integers;
      // The length is the digit count with its sign (-123 gives 4). It is ASCII, so it serves as
      // both widths.
      auto [end, ec] = std::to_chars(buffer, buffer + kSqliteRealTextSize, v);
      Longest(p->LongestValueText, end - buffer);
      Longest(p->LongestBytes, end - buffer);
      return;
    }
    case SQLITE_FLOAT: {
      ++p->Reals;
      // This is the same text the reader's Text delivers, so the measured widths match it.
      std::string_view text = SqliteRealText(sqlite3_value_double(value), buffer);
      int before = 0;
      int after = 0;
      // 12.5 gives 2 and 1, and 0.25 gives 0 and 2. "1e+20" counts as not plain and leaves the
      // digit maxima alone.
      if (DecimalPlaces(text, before, after)) {
        p->RealDigitsBeforePoint = std::max(p->RealDigitsBeforePoint, before);
        p->RealDigitsAfterPoint = std::max(p->RealDigitsAfterPoint, after);
      } else {
        ++p->RealsNotPlain;
      }
      Longest(p->LongestValueText, static_cast<int64_t>(text.size()));
      Longest(p->LongestBytes, static_cast<int64_t>(text.size()));
      return;
    }
    case SQLITE_BLOB: {
      ++p->Blobs;
      const int64_t bytes = sqlite3_value_bytes(value);
      Longest(p->LongestValueText, bytes);
      Longest(p->LongestBytes, bytes);
      return;
    }
    default: {
      ++p->Texts;
      // The text is fetched before its byte count, and a null pointer is taken as empty.
      const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const std::string_view text(data != nullptr ? data : "", static_cast<size_t>(sqlite3_value_bytes(value)));
      if (!IsNumberNullWord(text)) ++p->TextsBesideNullWords;
      // Without a second argument this reads as 0, TProfiledAs::Value, so only the word test runs.
      const auto declared = static_cast<TProfiledAs>(argc > 1 ? sqlite3_value_int(args[1]) : 0);
      if (!(declared == TProfiledAs::Value ? MayBeDate(text) : FitsDeclaredDate(text, declared))) ++p->TextsNotDates;
      // Widths differ by unit: "é" is 1 UTF-16 unit but 2 bytes.
      const auto units = static_cast<int64_t>(Utf16Length(text));
      Longest(p->LongestText, units);
      Longest(p->LongestValueText, units);
      Longest(p->LongestBytes, static_cast<int64_t>(text.size()));
      return;
    }
  }
}

void ProfileFinal(sqlite3_context* context) {
  // Size 0 asks for the existing context without allocating one. It is null when no step ran, for
  // example over no rows, and then an all-zero profile is reported.
  auto* p = static_cast<TColumnProfile*>(sqlite3_aggregate_context(context, 0));
  std::string text = (p != nullptr ? *p : TColumnProfile()).ToText();
  sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

std::string TColumnProfile::ToText() const {
  std::string text;
  // The order of these 15 numbers is the format; FromText assigns them back in the same order.
  for (int64_t n : {Nulls, Integers, Reals, Texts, Blobs, TextsBesideNullWords, TextsNotDates, MinInteger, MaxInteger, RealsNotPlain,
                    int64_t{RealDigitsBeforePoint}, int64_t{RealDigitsAfterPoint}, LongestText, LongestValueText,
                    LongestBytes}) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n);
  }
  return text;
}

TColumnProfile TColumnProfile::FromText(std::string_view text) {
  std::vector<int64_t> n;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    int64_t v = 0;
    auto [next, ec] = std::from_chars(at, end, v);
    // Each number must be followed by a single space or the end of the text. "1 2" parses, and "1
    // 2" or "1,2" raise.
    if (ec != std::errc() || (next < end && *next != ' ')) throw std::runtime_error("Not a column profile: " + std::string(text));
    n.push_back(v);
    at = next < end ? next + 1 : end;
  }
  // Exactly 15 numbers are required, so an empty text raises too.
  if (n.size() != 15) throw std::runtime_error("Not a column profile: " + std::string(text));
  TColumnProfile p;
  p.Nulls = n[0];
  p.Integers = n[1];
  p.Reals = n[2];
  p.Texts = n[3];
  p.Blobs = n[4];
  p.TextsBesideNullWords = n[5];
  p.TextsNotDates = n[6];
  p.MinInteger = n[7];
  p.MaxInteger = n[8];
  p.RealsNotPlain = n[9];
  p.RealDigitsBeforePoint = static_cast<int>(n[10]);
  p.RealDigitsAfterPoint = static_cast<int>(n[11]);
  p.LongestText = n[12];
  p.LongestValueText = n[13];
  p.LongestBytes = n[14];
  return p;
}

void SetDateTextTests(TDateTextTest dateReads, TDateTextTest dayReads) {
  dateReadsTest.store(dateReads, std::memory_order_relaxed);
  dayReadsTest.store(dayReads, std::memory_order_relaxed);
}

void RegisterSqliteValueFunctions(sqlite3* db) {
  for (int arguments : {1, 2}) {
    // Registered once per arity. The flags declare that the same input gives the same result with
    // no side effects.
    if (sqlite3_create_function_v2(db, "quarrow_profile", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, nullptr, ProfileStep, ProfileFinal, nullptr) != SQLITE_OK) {
      throw SqliteError(db);
    }
  }
}

}  // namespace quarrow
