#pragma once
// A destination column loaded by bulk copy in its own type: what the column is, and how a bound
// value (as the row statement would send it) becomes the value the server stores. Each
// conversion does what SQL Server does with the same text (datetime's 1/300 s ticks,
// smalldatetime's minutes, real's single precision, decimal rounding, code page 1252 for char
// types) or gives up: a value it is
// not sure of is left to the server, which converts it on the staging path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/DataProvider.h"
#include "engine/UValueConverter.h"

namespace quarrow {

enum class TDirectType : uint8_t {
  WholeNumber,  // tinyint, smallint, int, bigint
  Bit,
  Float,
  Real,
  Decimal,  // decimal, numeric, money, smallmoney
  NText,    // nchar, nvarchar, ntext: UTF-16
  Text,     // char, varchar, text: Windows-1252
  Binary,   // binary, varbinary, image
  DateTime,
  SmallDateTime,
  Date,
  DateTime2,
  Time,
  Guid,
};

struct TDirectColumn {
  TDirectType type = TDirectType::NText;
  std::string typeName;  // as the catalogue names it, for the log
  int64_t length = -1;   // characters or bytes; -1 without a limit (max, text, image)
  int precision = 0;     // Decimal
  int scale = 0;         // Decimal; fractional digits of DateTime2 and Time
  int64_t minimum = 0;   // WholeNumber; Decimal for money, in ten-thousandths
  int64_t maximum = 0;
  bool money = false;
  // A NOT NULL column: bulk copy has no NULL for it (db-lib describes a NOT NULL fixed-size
  // column without one), so a NULL is left to the server, which refuses it as the row path does.
  bool nullable = true;

  // How the provider receives the column's values.
  ProviderBulkCopy::Column HostKind() const;
  // Whether values bound by `valueClass` are what this column converts.
  bool Takes(TValueClass valueClass) const;
};

// The column of catalogue type `dataType` (INFORMATION_SCHEMA's DATA_TYPE, lower case) with its
// length, precision and scale; nullopt for a type bulk copy does not load directly.
std::optional<TDirectColumn> DirectColumnOf(std::string_view dataType, int64_t length, int precision, int scale);

// A value ready for bulk copy. Texts of N-columns and bytes are taken from the bound value.
struct TDirectValue {
  enum class Kind : uint8_t { Null, Integer, Float, DateTime, Chars, BoundText, BoundBytes };
  Kind kind = Kind::Null;
  int64_t integer = 0;  // DateTime: days since 1900 in the high 32 bits, 1/300 s ticks in the low
  double number = 0;
  std::string chars;  // Chars: the column's character form (digits, ISO date, code page bytes)
};

// Converts `bound` for `column` into `out` (its buffer kept from row to row); false when the
// server must convert it itself: it cannot be sent by bulk copy as it is (an empty text, a NULL
// for a NOT NULL column), or SQL Server would refuse it or read it in a way this conversion does
// not know.
bool DirectValueOf(const TDirectColumn& column, const TParamValue& bound, TDirectValue& out);

// Sends `value` as column `index` of the current row.
void SendDirectValue(ProviderBulkCopy& copy, int index, const TDirectValue& value, const TParamValue& bound);

}  // namespace quarrow
