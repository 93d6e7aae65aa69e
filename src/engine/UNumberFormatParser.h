#pragma once
// Recognises how a number is written in a source text (decimal comma, booleans, hexadecimal, a
// dollar sign, NumberInt/NumberLong wrappers) and rewrites it as plain number text, either in the
// locale's notation for binding ("DB") or with a point for SQL literals ("SQL").
#include <string>
#include <string_view>

#include "app/UObject.h"

namespace quarrow {

enum class TNumberFormat { nfUndefined, nfNethedland, nfBoolean, nfHex, nfDollar, nfNumberInt, nfNumberLong, nfNormal };

std::string_view NumberFormatName(TNumberFormat format);

class TNumberFormatParser : public TObject {
 public:
  // The decimal separator of the process locale.
  TNumberFormatParser();
  explicit TNumberFormatParser(std::string decimalSeparator) : DecimalSeparator(std::move(decimalSeparator)) {}

  std::string DecimalSeparator;

  TNumberFormat DetectFormat(std::string_view text) const;
  // Target exactly "DB" selects ToDB, anything else ToSQL.
  std::string Convert(std::string_view text, TNumberFormat format, std::string_view target) const;
  std::string ToDB(std::string_view text, TNumberFormat format) const;
  // As ToDB, into `out`: a buffer kept from value to value is not allocated again.
  void ToDBInto(std::string& out, std::string_view text, TNumberFormat format) const;
  std::string ToSQL(std::string_view text, TNumberFormat format) const;

  bool IsNethedland(std::string_view text) const;
  static bool IsBoolean(std::string_view text);
  static bool IsHex(std::string_view text);
  static bool IsDollar(std::string_view text);
  static bool IsNumberInt(std::string_view text);
  static bool IsNumberLong(std::string_view text);

  static std::string NethedlandToPoint(std::string_view text);
  static std::string BooleanToNumber(std::string_view text);
  // Raises "'<text>' is not a valid integer value" for text that is not 64-bit hexadecimal.
  static std::string HexToDecimal(std::string_view text);
  static std::string StripDollar(std::string_view text);
  static std::string UnwrapNumber(std::string_view text);
};

}  // namespace quarrow
