#pragma once
// Turns one source text into the value one destination column gets. The bound row statement, the
// bulk batches and the SQL file all convert through here, so a value lands alike on every path.
// A text the column cannot take raises a plain message and fails its row; no value is rewritten
// into another one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DataProvider.h"
#include "db/UFieldTypes.h"
#include "engine/UDateFormatParser.h"
#include "engine/UNumberFormatParser.h"

namespace quarrow {

// How a column's values are converted, by the destination field's kind.
enum class TValueClass : uint8_t {
  Text,
  Bytes,
  WholeNumber,  // integer types: exponents worked into the digits
  Decimal,      // decimal, numeric, money: exponents worked into the digits
  Float,        // float, real: the exponent kept
  Boolean,      // bit: Boolean words, 1 and 0
  Date,
};

// The class of a destination field kind that is no date (Text for kinds not named here).
TValueClass ValueClassOfKind(TFieldType kind);

// What the converter knows of one column.
struct TValueColumn {
  std::string name;
  TValueClass valueClass = TValueClass::Text;
  bool hexSource = false;             // Bytes: the source delivers bytes as hexadecimal text
  std::optional<std::string> nullIf;  // the field's NULLIF text, letter case ignored
  std::string dateFormat;             // Date: the configured or settled format
  TDateColumnRule dateRule;           // Date
  TDecimalMark decimalMark = TDecimalMark::Open;
};

class TValueConverter {
 public:
  // `dates` converts the date columns' values (the destination structure's parser; not owned).
  void SetColumns(std::vector<TValueColumn> columns, TDateFormatParser* dates);
  // A text that is not UTF-8 is read as Windows-1252 instead of failing its row.
  bool InvalidTextAsCp1252 = false;
  const TValueColumn& Column(size_t index) const { return columns_.at(index); }
  size_t ColumnCount() const { return columns_.size(); }

  // The value of `text` for column `index`, into `out` (its buffer is kept from row to row).
  void Convert(size_t index, std::string_view text, TParamValue& out);

  // The texts that mean NULL in number and Boolean columns: "", "-", "--" and any case of "N/A".
  static bool IsNumberNullWord(std::string_view text);
  // The texts that mean NULL in date columns: the number words and the zero dates
  // "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0".
  static bool IsNullDate(std::string_view text);

 private:
  void ConvertNumber(const TValueColumn& column, std::string_view text, TParamValue& out);
  void ConvertBytes(const TValueColumn& column, std::string_view text, TParamValue& out);
  // The text as UTF-8: itself, or its Windows-1252 reading (in decoded_); raises for a text that
  // is not UTF-8 unless InvalidTextAsCp1252.
  std::string_view Utf8Text(const TValueColumn& column, std::string_view text);

  std::vector<TValueColumn> columns_;
  TDateFormatParser* dates_ = nullptr;
  TNumberFormatParser numbers_;
  std::string decoded_;
};

}  // namespace quarrow
