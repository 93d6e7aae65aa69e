#pragma once
// Exact decimals of up to 38 digits, as decimal(p,s), numeric and money hold them.
#include <optional>
#include <string>
#include <string_view>

namespace tds {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

struct Decimal {
  Int128 unscaled = 0;  // value * 10^scale
  int scale = 0;
};

// Parses "[+-]digits[.digits]" with blanks around; nullopt when it is not such a number.
// Digits beyond 38 are kept by rounding; `integerDigits` tells how many digits stand before the point.
struct ParsedDecimal {
  bool negative = false;
  std::string integerPart;   // without leading zeros
  std::string fractionPart;  // as written
};
std::optional<ParsedDecimal> ParseDecimalText(std::string_view text);

// Rounds half away from zero to `scale` digits; nullopt when more than `precision` digits result.
std::optional<Decimal> ToDecimal(const ParsedDecimal& parsed, int precision, int scale);
std::optional<Decimal> DoubleToDecimal(double value, int precision, int scale);
std::optional<Decimal> IntToDecimal(long long value, int precision, int scale);
// Canonical text with exactly `scale` fraction digits ("-12.50").
std::string FormatDecimal(const Decimal& d);
void FormatDecimalInto(const Decimal& d, std::string& out);
int DigitCount(Int128 value);
Int128 Pow10(int n);

}  // namespace tds
