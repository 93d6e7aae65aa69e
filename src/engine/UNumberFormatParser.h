#pragma once
// Reads numbers as source texts write them: a decimal point or a decimal comma with the other mark
// grouping thousands, a currency sign, a sign in front or a trailing minus, an accounting
// negative in brackets, an exponent, 0x hexadecimal, the NumberInt/NumberLong wrappers of
// document exports, and Boolean words. The decimal mark is a column's: it is decided once from the
// column's sample values, and a value written with the other mark is refused, never read as a
// different number.
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"

namespace quarrow {

// The decimal mark of a text or a column. Open: nothing tells (1,250 reads either way; 42 has
// none); a column left open reads like one with a decimal point.
enum class TDecimalMark : unsigned char { Open, Point, Comma };

std::string_view DecimalMarkName(TDecimalMark mark);

class TNumberFormatParser : public TObject {
 public:
  enum class TReadResult { Number, NotANumber, OtherMark };

  // The mark a text shows when only one reading fits it.
  static TDecimalMark MarkOf(std::string_view text);
  // The mark most of the values show; Open when none shows one or as many show each.
  static TDecimalMark ColumnMark(const std::vector<std::string_view>& values);

  // Reads `text` written with `mark` into `out` as plain number text: "-" for a negative, the
  // digits without grouping, "." as the decimal point. With `plain` an exponent is worked into
  // the digits (1e-07 gives 0.0000001), as decimal and whole-number types read no exponent.
  // Booleans give 1 and 0. OtherMark: the text is a number only with the other decimal mark.
  // `out` keeps its buffer from value to value.
  TReadResult Read(std::string_view text, TDecimalMark mark, bool plain, std::string& out) const;

  // true/false, yes/no, y/n, t/f, on/off (any case) and the Chinese 是/否; 1 or 0, else -1.
  static int BooleanValue(std::string_view text);
  // 0x followed by up to 16 hexadecimal digits, read as a 64-bit integer (the top bit set makes
  // it negative); raises "'<text>' is not a valid integer value" for more digits.
  static std::string HexToDecimal(std::string_view text);
  // The text inside NumberInt(...) or NumberLong(...); the text itself when it is not wrapped.
  static std::string_view UnwrapNumber(std::string_view text);
};

}  // namespace quarrow
