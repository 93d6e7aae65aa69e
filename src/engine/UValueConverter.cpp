#include "engine/UValueConverter.h"

#include <charconv>
#include <stdexcept>

#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"

namespace quarrow {

TValueClass ValueClassOfKind(TFieldType kind) {
  switch (kind) {
    case TFieldType::Bytes:
    case TFieldType::VarBytes:
    case TFieldType::Blob:
    case TFieldType::Graphic:
    case TFieldType::OraBlob:
    case TFieldType::TypedBinary: return TValueClass::Bytes;
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
    case TFieldType::Shortint:
    case TFieldType::Byte:
    case TFieldType::LongWord: return TValueClass::WholeNumber;
    case TFieldType::Currency:
    case TFieldType::BCD:
    case TFieldType::FMTBcd: return TValueClass::Decimal;
    case TFieldType::Float:
    case TFieldType::Single:
    case TFieldType::Extended: return TValueClass::Float;
    case TFieldType::Boolean: return TValueClass::Boolean;
    default: return TValueClass::Text;
  }
}

void TValueConverter::SetColumns(std::vector<TValueColumn> columns, TDateFormatParser* dates) {
  columns_ = std::move(columns);
  dates_ = dates;
}

bool TValueConverter::IsNumberNullWord(std::string_view text) {
  std::string_view t = TrimView(text);
  return t.empty() || t == "-" || t == "--" || SameText(t, "N/A");
}

bool TValueConverter::IsNullDate(std::string_view text) {
  if (IsNumberNullWord(text)) return true;
  std::string_view t = TrimView(text);
  for (std::string_view zero : {"0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"}) {
    if (t == zero) return true;
  }
  return false;
}

void TValueConverter::Convert(size_t index, std::string_view text, TParamValue& out) {
  const TValueColumn& column = columns_.at(index);
  if (column.nullIf && SameText(text, *column.nullIf)) {
    out.kind = TParamValue::Kind::Null;
    return;
  }
  switch (column.valueClass) {
    case TValueClass::Bytes: ConvertBytes(column, text, out); return;
    case TValueClass::WholeNumber:
    case TValueClass::Decimal:
    case TValueClass::Float:
    case TValueClass::Boolean: ConvertNumber(column, text, out); return;
    case TValueClass::Date:
      if (IsNullDate(text)) {
        out.kind = TParamValue::Kind::Null;
      } else {
        out.kind = TParamValue::Kind::Text;
        out.text.assign(dates_->FormatForDB(TrimView(Utf8Text(column, text)), column.dateFormat, column.dateRule));
      }
      return;
    case TValueClass::Text: break;
  }
  // Whole, however long: the column stores it or the row fails; nothing is cut.
  out.kind = TParamValue::Kind::Text;
  out.text.assign(Utf8Text(column, text));
}

std::string_view TValueConverter::Utf8Text(const TValueColumn& column, std::string_view text) {
  const size_t invalid = InvalidUtf8Offset(text);
  if (invalid == std::string_view::npos) return text;
  if (!InvalidTextAsCp1252) {
    throw std::runtime_error("The text of column \"" + column.name + "\" is not UTF-8 at byte offset " +
                             std::to_string(invalid) + " (InvalidText=cp1252 in config.ini reads such texts as Windows-1252)");
  }
  decoded_.clear();
  AppendCp1252AsUtf8(decoded_, text);
  return decoded_;
}

void TValueConverter::ConvertNumber(const TValueColumn& column, std::string_view text, TParamValue& out) {
  if (IsNumberNullWord(text)) {
    out.kind = TParamValue::Kind::Null;
    return;
  }
  if (column.valueClass == TValueClass::Boolean) {
    const int value = TNumberFormatParser::BooleanValue(text);
    if (value < 0) {
      throw std::runtime_error("\"" + std::string(text) +
                               "\" is no Boolean value (true/false, yes/no, y/n, t/f, on/off, 1/0)");
    }
    out.kind = TParamValue::Kind::Integer;
    out.integer = value;
    return;
  }
  const bool plain = column.valueClass != TValueClass::Float;
  switch (numbers_.Read(text, column.decimalMark, plain, out.text)) {
    case TNumberFormatParser::TReadResult::NotANumber:
      throw std::runtime_error("\"" + std::string(text) + "\" is not a number");
    case TNumberFormatParser::TReadResult::OtherMark:
      throw std::runtime_error("\"" + std::string(text) + "\" does not fit its column, whose numbers are written with a " +
                               std::string(DecimalMarkName(column.decimalMark == TDecimalMark::Comma
                                                               ? TDecimalMark::Comma
                                                               : TDecimalMark::Point)));
    case TNumberFormatParser::TReadResult::Number: break;
  }
  if (column.valueClass == TValueClass::WholeNumber) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(out.text.data(), out.text.data() + out.text.size(), value);
    if (ec == std::errc() && end == out.text.data() + out.text.size()) {
      out.kind = TParamValue::Kind::Integer;
      out.integer = value;
      return;
    }
  }
  // Exact decimal text: the server converts it to the column's type without a detour through
  // binary floating point, and refuses what the type cannot hold.
  out.kind = TParamValue::Kind::Text;
}

void TValueConverter::ConvertBytes(const TValueColumn& column, std::string_view text, TParamValue& out) {
  out.kind = TParamValue::Kind::Bytes;
  if (!column.hexSource) {
    out.text.assign(text);
    return;
  }
  std::string_view hex = TrimView(text);
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  if (hex.size() % 2 != 0) throw std::runtime_error("odd number of hexadecimal digits");
  out.text.resize(hex.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error(std::string("not a hexadecimal digit: '") + c + "'");
  };
  for (size_t k = 0; k < out.text.size(); ++k) {
    out.text[k] = static_cast<char>(digit(hex[2 * k]) << 4 | digit(hex[2 * k + 1]));
  }
}

}  // namespace quarrow
