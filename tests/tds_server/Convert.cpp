#include "Convert.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "DateTime.h"
#include "Decimal.h"
#include "Utf.h"

namespace tds {

namespace {

std::string TrimText(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string TypeWord(const SqlType& t) {
  // Error texts name decimal as "numeric" the way SQL Server does.
  return t.id == TypeId::Decimal ? "numeric" : TypeName(t.id);
}

[[noreturn]] void Overflow(const Value& v, const SqlType& t) {
  if (v.kind == Value::Text) {
    Raise(StatementError(8115, "Arithmetic overflow error converting " + SourceTypeName(v) + " to data type " +
                                   TypeWord(t) + "."));
  }
  Raise(StatementError(8115, "Arithmetic overflow error converting expression to data type " + TypeWord(t) + "."));
}

[[noreturn]] void ConversionFailed(const Value& v, const SqlType& t) {
  Raise(ConversionError(245, "Conversion failed when converting the " + SourceTypeName(v) + " value '" + v.s +
                            "' to data type " + TypeName(t.id) + "."));
}

[[noreturn]] void ErrorConverting(const Value& v, const SqlType& t) {
  Raise(ConversionError(8114, "Error converting data type " + SourceTypeName(v) + " to " + TypeWord(t) + "."));
}

[[noreturn]] void OperandClash(const Value& v, const SqlType& t) {
  Raise(BatchError(206, "Operand type clash: " + SourceTypeName(v) + " is incompatible with " + TypeName(t.id)));
}

int64_t IntegerMin(TypeId id) {
  switch (id) {
    case TypeId::TinyInt: return 0;
    case TypeId::SmallInt: return -32768;
    case TypeId::Int: return std::numeric_limits<int32_t>::min();
    default: return std::numeric_limits<int64_t>::min();
  }
}
int64_t IntegerMax(TypeId id) {
  switch (id) {
    case TypeId::TinyInt: return 255;
    case TypeId::SmallInt: return 32767;
    case TypeId::Int: return std::numeric_limits<int32_t>::max();
    default: return std::numeric_limits<int64_t>::max();
  }
}

Value ToInteger(const Value& v, const SqlType& t) {
  int64_t result = 0;
  switch (v.kind) {
    case Value::Int: result = v.i; break;
    case Value::Real: {
      double truncated = std::trunc(v.d);
      if (!(truncated >= -9.2233720368547758e18 && truncated < 9.2233720368547758e18)) Overflow(v, t);
      result = static_cast<int64_t>(truncated);
      break;
    }
    case Value::Text: {
      std::string s = TrimText(v.s);
      if (v.typed) {
        // A decimal or money value converts by truncation.
        auto parsed = ParseDecimalText(s);
        if (!parsed) ConversionFailed(v, t);
        errno = 0;
        long long whole = parsed->integerPart.empty() ? 0 : std::strtoll(parsed->integerPart.c_str(), nullptr, 10);
        if (errno == ERANGE || parsed->integerPart.size() > 19) Overflow(v, t);
        result = parsed->negative ? -whole : whole;
        break;
      }
      if (s.empty()) return Value::MakeInt(0);
      size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
      if (i == s.size()) ConversionFailed(v, t);
      for (size_t k = i; k < s.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) ConversionFailed(v, t);
      }
      errno = 0;
      long long parsed = std::strtoll(s.c_str(), nullptr, 10);
      if (errno == ERANGE) Overflow(v, t);
      result = parsed;
      break;
    }
    case Value::Blob: {
      // Binary to integer takes the last bytes, big-endian, as SQL Server does.
      uint64_t acc = 0;
      for (char c : v.s) acc = (acc << 8) | static_cast<unsigned char>(c);
      result = static_cast<int64_t>(acc);
      break;
    }
    case Value::Null: return v;
  }
  if (result < IntegerMin(t.id) || result > IntegerMax(t.id)) Overflow(v, t);
  return Value::MakeInt(result);
}

Value ToDecimalValue(const Value& v, const SqlType& t) {
  std::optional<Decimal> d;
  switch (v.kind) {
    case Value::Int: d = IntToDecimal(v.i, t.precision, t.scale); break;
    case Value::Real: d = DoubleToDecimal(v.d, t.precision, t.scale); break;
    case Value::Text: {
      std::string s = TrimText(v.s);
      bool money = t.id == TypeId::Money || t.id == TypeId::SmallMoney;
      if (money) {
        std::string cleaned;
        for (size_t k = 0; k < s.size(); ++k) {
          if (s[k] == ',' || (k == 0 && s[k] == '$')) continue;
          cleaned += s[k];
        }
        if (cleaned.empty() && s.empty()) return Value::MakeText("0.0000", false);
        s = cleaned;
      }
      auto parsed = ParseDecimalText(s);
      if (!parsed) {
        if (money) ConversionFailed(v, t);
        ErrorConverting(v, t);
      }
      d = ToDecimal(*parsed, t.precision, t.scale);
      break;
    }
    case Value::Blob: ErrorConverting(v, t);
    case Value::Null: return v;
  }
  if (!d) Overflow(v, t);
  // Money is a 64-bit count of ten-thousandths, smallmoney a 32-bit one: their ranges end short
  // of what their digits could write.
  if (t.id == TypeId::SmallMoney || t.id == TypeId::Money) {
    const Int128 limit = t.id == TypeId::Money ? static_cast<Int128>(std::numeric_limits<int64_t>::max())
                                               : static_cast<Int128>(2147483647);
    if (d->unscaled > limit || d->unscaled < -limit - 1) Overflow(v, t);
  }
  return Value::MakeText(FormatDecimal(*d), false);
}

Value ToFloat(const Value& v, const SqlType& t) {
  double result = 0;
  switch (v.kind) {
    case Value::Int: result = static_cast<double>(v.i); break;
    case Value::Real: result = v.d; break;
    case Value::Text: {
      std::string s = TrimText(v.s);
      if (s.empty()) {
        result = 0;
        break;
      }
      char* end = nullptr;
      errno = 0;
      result = std::strtod(s.c_str(), &end);
      bool hexOrWords = s.find_first_of("xXnNiI") != std::string::npos;
      if (end != s.c_str() + s.size() || hexOrWords) ErrorConverting(v, t);
      if (errno == ERANGE && std::isinf(result)) Overflow(v, t);
      break;
    }
    case Value::Blob: ErrorConverting(v, t);
    case Value::Null: return v;
  }
  if (t.id == TypeId::Real) {
    if (std::fabs(result) > static_cast<double>(std::numeric_limits<float>::max())) Overflow(v, t);
    result = static_cast<double>(static_cast<float>(result));
  }
  return Value::MakeReal(result);
}

Value ToBit(const Value& v, const SqlType& t) {
  switch (v.kind) {
    case Value::Int: return Value::MakeInt(v.i != 0 ? 1 : 0);
    case Value::Real: return Value::MakeInt(v.d != 0 ? 1 : 0);
    case Value::Text: {
      std::string s = TrimText(v.s);
      std::string lower;
      for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "true") return Value::MakeInt(1);
      if (lower == "false" || lower.empty()) return Value::MakeInt(0);
      auto parsed = ParseDecimalText(s);
      if (!parsed) ConversionFailed(v, t);
      bool zero = parsed->integerPart.empty() && parsed->fractionPart.find_first_not_of('0') == std::string::npos;
      return Value::MakeInt(zero ? 0 : 1);
    }
    case Value::Blob: {
      bool any = false;
      for (char c : v.s) any = any || c != 0;
      return Value::MakeInt(any ? 1 : 0);
    }
    case Value::Null: return v;
  }
  return v;
}

Value ToTemporal(const Value& v, const SqlType& t) {
  if (v.kind == Value::Null) return v;
  if (v.kind == Value::Int || v.kind == Value::Real) {
    if (t.id != TypeId::DateTime && t.id != TypeId::SmallDateTime) OperandClash(v, t);
    // Numbers convert to datetime as days (and fractions of days) since 1900-01-01.
    double days = v.kind == Value::Int ? static_cast<double>(v.i) : v.d;
    double whole = std::floor(days);
    if (whole < -53690 || whole > 2958463) {
      Raise(BatchError(8115, "Arithmetic overflow error converting expression to data type " + TypeName(t.id) + "."));
    }
    DateTimeParts p = DecodeDateTime(static_cast<int32_t>(whole), static_cast<uint32_t>(std::llround((days - whole) * 25920000.0)));
    std::string out;
    if (ToTemporalText(p, t, out) != TemporalResult::Ok) {
      Raise(BatchError(8115, "Arithmetic overflow error converting expression to data type " + TypeName(t.id) + "."));
    }
    return Value::MakeText(std::move(out), false);
  }
  if (v.kind == Value::Blob) OperandClash(v, t);
  std::string trimmed = TrimText(v.s);
  DateTimeParts parts;
  if (trimmed.empty()) {
    parts.hasDate = true;
  } else {
    auto parsed = ParseDateTimeText(trimmed);
    if (!parsed) {
      Raise(ConversionError(241, "Conversion failed when converting date and/or time from character string."));
    }
    parts = *parsed;
    if (v.typed) parts.fractionDigits = 0;  // a date/time value, not a string: no digit limit
  }
  std::string out;
  switch (ToTemporalText(parts, t, out)) {
    case TemporalResult::Ok: return Value::MakeText(std::move(out), false);
    case TemporalResult::Invalid:
      Raise(ConversionError(241, "Conversion failed when converting date and/or time from character string."));
    case TemporalResult::OutOfRange:
      Raise(StatementError(242, "The conversion of a " + SourceTypeName(v) + " data type to a " + TypeName(t.id) +
                                    " data type resulted in an out-of-range value."));
  }
  return v;
}

Value ToGuid(const Value& v, const SqlType& t) {
  if (v.kind == Value::Null) return v;
  if (v.kind == Value::Blob) {
    if (v.s.size() != 16) OperandClash(v, t);
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(v.s[static_cast<size_t>(kOrder[i])]));
      out += hex;
    }
    return Value::MakeText(std::move(out), false);
  }
  if (v.kind != Value::Text) OperandClash(v, t);
  std::string s = TrimText(v.s);
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  bool ok = s.size() == 36;
  for (size_t i = 0; ok && i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    ok = dash ? s[i] == '-' : std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
  }
  if (!ok) Raise(BatchError(8169, "Conversion failed when converting from a character string to uniqueidentifier."));
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Value::MakeText(std::move(s), false);
}

std::string ValueAsText(const Value& v) {
  switch (v.kind) {
    case Value::Int: return std::to_string(v.i);
    case Value::Real: return FloatToText(v.d);
    default: return v.s;
  }
}

[[noreturn]] void Truncated(const ColumnTarget* target, const std::string& shown) {
  Raise(StatementError(2628, "String or binary data would be truncated in table '" +
                                 (target ? target->tableFullName : std::string()) + "', column '" +
                                 (target ? target->columnName : std::string()) + "'. Truncated value: '" + shown +
                                 "'."));
}

Value ToString(const Value& v, const SqlType& t, const ColumnTarget* target) {
  if (v.kind == Value::Null) return v;
  if (v.kind == Value::Blob && !IsNCharType(t.id)) {
    // Binary to varchar keeps the bytes as code page 1252 characters.
    Value text = Value::MakeText(Cp1252ToUtf8(v.s), false);
    return ToString(text, t, target);
  }
  std::string text = v.kind == Value::Blob ? Utf16LEToUtf8(v.s) : ValueAsText(v);
  bool unicode = IsNCharType(t.id);
  if (!unicode) text = FilterToCp1252(text);
  if (!t.IsMax()) {
    size_t length = unicode ? Utf16Length(text) : CodePointCount(text);
    size_t limit = static_cast<size_t>(t.length);
    if (length > limit) {
      std::string kept = unicode ? Utf16Prefix(text, limit) : CodePointPrefix(text, limit);
      // Trailing blanks beyond the length are dropped without complaint.
      bool onlyBlanks = text.find_first_not_of(' ', kept.size()) == std::string::npos;
      if (!onlyBlanks) {
        if (target != nullptr) Truncated(target, kept);
      }
      text = kept;
      length = limit;
    }
    if (IsFixedLength(t.id) && length < limit) text.append(limit - length, ' ');
  }
  return Value::MakeText(std::move(text), unicode);
}

Value ToBinary(const Value& v, const SqlType& t, const ColumnTarget* target) {
  if (v.kind == Value::Null) return v;
  std::string bytes;
  switch (v.kind) {
    case Value::Blob: bytes = v.s; break;
    case Value::Int: {
      int width = v.i >= std::numeric_limits<int32_t>::min() && v.i <= std::numeric_limits<int32_t>::max() ? 4 : 8;
      for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>((static_cast<uint64_t>(v.i) >> (8 * i)) & 0xFF);
      break;
    }
    case Value::Text:
      if (target != nullptr) {
        Raise(BatchError(257, "Implicit conversion from data type " + SourceTypeName(v) + " to " + TypeName(t.id) +
                                  " is not allowed. Use the CONVERT function to run this query."));
      }
      bytes = v.unicode ? Utf8ToUtf16LE(v.s) : Utf8ToCp1252(v.s);
      break;
    default: OperandClash(v, t);
  }
  if (!t.IsMax() && bytes.size() > static_cast<size_t>(t.length)) {
    if (target != nullptr) Truncated(target, "");
    bytes.resize(static_cast<size_t>(t.length));
  }
  if (IsFixedLength(t.id) && bytes.size() < static_cast<size_t>(t.length)) bytes.append(static_cast<size_t>(t.length) - bytes.size(), '\0');
  return Value::MakeBlob(std::move(bytes));
}

Value Convert(const Value& v, const SqlType& t, const ColumnTarget* target) {
  if (v.kind == Value::Null) return v;
  switch (t.id) {
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::BigInt: return ToInteger(v, t);
    case TypeId::Bit: return ToBit(v, t);
    case TypeId::Decimal:
    case TypeId::Numeric:
    case TypeId::Money:
    case TypeId::SmallMoney: return ToDecimalValue(v, t);
    case TypeId::Float:
    case TypeId::Real: return ToFloat(v, t);
    case TypeId::DateTime:
    case TypeId::SmallDateTime:
    case TypeId::DateTime2:
    case TypeId::Date:
    case TypeId::Time:
    case TypeId::DateTimeOffset: return ToTemporal(v, t);
    case TypeId::UniqueIdentifier: return ToGuid(v, t);
    case TypeId::SqlVariant: return v;  // keeps its base type
    case TypeId::Timestamp:
      if (target != nullptr) {
        Raise(StatementError(273, "Cannot insert an explicit value into a timestamp column. Use INSERT with a "
                                  "column list to exclude the timestamp column, or insert a DEFAULT into the "
                                  "timestamp column."));
      }
      return ToBinary(v, t, nullptr);
    case TypeId::Binary:
    case TypeId::VarBinary:
    case TypeId::Image: return ToBinary(v, t, target);
    default: return ToString(v, t, target);
  }
}

}  // namespace

std::string SourceTypeName(const Value& v) {
  switch (v.kind) {
    case Value::Int: return v.i >= std::numeric_limits<int32_t>::min() && v.i <= std::numeric_limits<int32_t>::max() ? "int" : "bigint";
    case Value::Real: return "float";
    case Value::Text:
      if (v.typed) {
        if (ParseDecimalText(v.s)) return "numeric";
        if (ParseDateTimeText(v.s)) return "datetime2";
      }
      return v.unicode ? "nvarchar" : "varchar";
    case Value::Blob: return "varbinary";
    case Value::Null: return "int";
  }
  return "int";
}

bool ColumnKeepsAsIs(Value::Kind kind, bool unicode, std::string_view bytes, const SqlType& type) {
  switch (kind) {
    case Value::Text:
      // UTF-8 takes at least as many bytes as UTF-16 takes units: a short text needs no count.
      return unicode && type.id == TypeId::NVarChar &&
             (type.IsMax() || bytes.size() <= static_cast<size_t>(type.length) ||
              Utf16Length(bytes) <= static_cast<size_t>(type.length));
    case Value::Blob: return type.id == TypeId::VarBinary && (type.IsMax() || bytes.size() <= static_cast<size_t>(type.length));
    case Value::Int: return type.id == TypeId::BigInt;
    default: return false;
  }
}

Value ConvertForColumn(const Value& value, const SqlType& type, const ColumnTarget& target) {
  return Convert(value, type, &target);
}

Value ConvertExplicit(const Value& value, const SqlType& type) { return Convert(value, type, nullptr); }

std::string FloatToText(double value) {
  if (value == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  std::string text = buffer;
  size_t e = text.find('e');
  if (e != std::string::npos) {
    // SQL Server writes three exponent digits: 1.23457e+006.
    std::string mantissa = text.substr(0, e + 2);
    std::string digits = text.substr(e + 2);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    text = mantissa + digits;
  }
  return text;
}

}  // namespace tds
