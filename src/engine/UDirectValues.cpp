#include "engine/UDirectValues.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/TextEncoding.h"

namespace quarrow {

namespace {

using Host = ProviderBulkCopy::Column;

// Days from 1970-01-01 to the civil date (proleptic Gregorian), after Howard Hinnant.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0))) return 29;
  return kDays[m - 1];
}

// A date and time in the forms the date rewriting produces: "yyyy-mm-dd", "yyyy-mm-dd hh:mi[:ss[.f]]"
// (or with "T"), "hh:mi[:ss[.f]]"; an offset (" +hh:mi" after the time) is read to be refused.
struct TParsedMoment {
  bool hasDate = false;
  bool hasTime = false;
  bool hasOffset = false;
  int year = 1900, month = 1, day = 1;
  int64_t tickOfDay = 0;  // 100 ns units
  int fractionDigits = 0;
  int offsetMinutes = 0;
};

class TMomentReader {
 public:
  explicit TMomentReader(std::string_view text) : s_(text) {}
  bool Read(TParsedMoment& m) {
    if (Digits(4, m.year)) {
      if (!(Char('-') && Digits(2, m.month) && Char('-') && Digits(2, m.day))) return false;
      if (m.year < 1 || m.month < 1 || m.month > 12 || m.day < 1 || m.day > DaysInMonth(m.year, m.month)) return false;
      m.hasDate = true;
      if (AtEnd()) return true;
      if (!(Char(' ') || Char('T'))) return false;
    } else {
      pos_ = 0;
    }
    if (!ReadTime(m)) return false;
    if (AtEnd()) return true;
    Char(' ');
    const char sign = pos_ < s_.size() ? s_[pos_] : '\0';
    if (sign != '+' && sign != '-') return false;
    ++pos_;
    int hours = 0, minutes = 0;
    if (!(Digits(2, hours) && Char(':') && Digits(2, minutes) && AtEnd())) return false;
    if (minutes > 59 || hours * 60 + minutes > 14 * 60) return false;
    m.hasOffset = true;
    m.offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
  }

 private:
  bool ReadTime(TParsedMoment& m) {
    int hour = 0, minute = 0, second = 0;
    if (!(Digits(2, hour) && Char(':') && Digits(2, minute))) return false;
    if (Char(':') && !Digits(2, second)) return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    int64_t fraction = 0;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
        if (++m.fractionDigits > 7) return false;
        fraction = fraction * 10 + (s_[pos_++] - '0');
      }
      if (m.fractionDigits == 0) return false;
      for (int k = m.fractionDigits; k < 7; ++k) fraction *= 10;
    }
    m.hasTime = true;
    m.tickOfDay = (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * 10000000 + fraction;
    return true;
  }
  bool Digits(int count, int& out) {
    if (pos_ + static_cast<size_t>(count) > s_.size()) return false;
    int value = 0;
    for (int k = 0; k < count; ++k) {
      const char c = s_[pos_ + static_cast<size_t>(k)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += static_cast<size_t>(count);
    out = value;
    return true;
  }
  bool Char(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos_ == s_.size(); }

  std::string_view s_;
  size_t pos_ = 0;
};

constexpr int64_t kTicksPerDay = 864000000000;

void AppendFixed(std::string& out, int64_t value, int width) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  for (int k = static_cast<int>(end - digits); k < width; ++k) out += '0';
  out.append(digits, end);
}

void AppendDate(std::string& out, int64_t days) {
  int y, m, d;
  CivilFromDays(days, y, m, d);
  AppendFixed(out, y, 4);
  out += '-';
  AppendFixed(out, m, 2);
  out += '-';
  AppendFixed(out, d, 2);
}

void AppendTimeOfDay(std::string& out, int64_t tick) {
  const int64_t seconds = tick / 10000000;
  AppendFixed(out, seconds / 3600, 2);
  out += ':';
  AppendFixed(out, seconds / 60 % 60, 2);
  out += ':';
  AppendFixed(out, seconds % 60, 2);
  out += '.';
  AppendFixed(out, tick % 10000000, 7);
}

// Rounds the time of day to `scale` fractional digits, half up, as SQL Server does.
int64_t RoundTicks(int64_t tick, int scale) {
  int64_t unit = 1;
  for (int k = scale; k < 7; ++k) unit *= 10;
  return (tick + unit / 2) / unit * unit;
}

// A time of day (100 ns units) in datetime's 1/300 s ticks, milliseconds rounded as SQL Server
// rounds them.
int64_t DateTimeTicks(int64_t tickOfDay) {
  return tickOfDay / 10000000 * 300 + (tickOfDay % 10000000 / 10000 * 3 + 5) / 10;
}

// A datetime as TDirectValue holds it: days since 1900 in the high 32 bits, ticks in the low.
void SetDateTime(TDirectValue& out, int64_t since1900, int64_t ticks) {
  out.kind = TDirectValue::Kind::DateTime;
  out.integer = static_cast<int64_t>(static_cast<uint64_t>(since1900) << 32 | static_cast<uint32_t>(ticks));
}

bool ConvertMoment(const TDirectColumn& column, std::string_view text, TDirectValue& out) {
  TParsedMoment m;
  if (!TMomentReader(text).Read(m)) return false;
  // Only datetimeoffset keeps an offset, and it goes by the server.
  if (m.hasOffset) return false;
  if (!m.hasDate && column.type != TDirectType::Time) return false;
  // db-lib reads dates before datetime's first year as other dates (0001 as 2001, 1000 as
  // 1900): the server converts those itself.
  if (m.hasDate && m.year < 1753) return false;
  int64_t days = DaysFromCivil(m.year, m.month, m.day);
  int64_t tick = m.tickOfDay;
  out.chars.clear();
  switch (column.type) {
    case TDirectType::DateTime: {
      if (m.fractionDigits > 3) return false;  // SQL Server refuses more digits for datetime
      int64_t ticks = DateTimeTicks(tick);
      if (ticks >= 300 * 86400) {
        ticks -= 300 * 86400;
        ++days;
      }
      if (days < DaysFromCivil(1753, 1, 1) || days > DaysFromCivil(9999, 12, 31)) return false;
      SetDateTime(out, days - DaysFromCivil(1900, 1, 1), ticks);
      return true;
    }
    case TDirectType::SmallDateTime: {
      // SQL Server reads the text as a datetime first (1/300 s ticks, so 29.998 s stays below
      // half a minute and 29.999 s reaches it), then rounds to the minute, half up.
      // A date outside the range before rounding is the server's to take or refuse.
      if (m.fractionDigits > 3 || m.year < 1900) return false;
      constexpr int64_t kTicksPerMinute = 300 * 60;
      const int64_t ticks = DateTimeTicks(tick);
      int64_t minutes = (ticks + kTicksPerMinute / 2) / kTicksPerMinute;
      if (minutes >= 24 * 60) {
        minutes -= 24 * 60;
        ++days;
      }
      // Its range: 1900-01-01 to 2079-06-06 23:59; the server refuses the rest.
      const int64_t since1900 = days - DaysFromCivil(1900, 1, 1);
      if (since1900 < 0 || days > DaysFromCivil(2079, 6, 6)) return false;
      // Sent whole minutes as a datetime: the driver's conversion to smalldatetime has nothing
      // left to round.
      SetDateTime(out, since1900, minutes * kTicksPerMinute);
      return true;
    }
    case TDirectType::Date:
      out.kind = TDirectValue::Kind::Chars;
      AppendDate(out.chars, days);
      return true;
    case TDirectType::Time:
      tick = RoundTicks(tick, column.scale);
      if (tick >= kTicksPerDay) return false;
      out.kind = TDirectValue::Kind::Chars;
      AppendTimeOfDay(out.chars, tick);
      return true;
    case TDirectType::DateTime2: {
      tick = RoundTicks(tick, column.scale);
      if (tick >= kTicksPerDay) {
        tick -= kTicksPerDay;
        ++days;
      }
      if (days > DaysFromCivil(9999, 12, 31)) return false;
      out.kind = TDirectValue::Kind::Chars;
      AppendDate(out.chars, days);
      out.chars += ' ';
      AppendTimeOfDay(out.chars, tick);
      return true;
    }
    default: return false;
  }
}

// Plain decimal digits ("-12.50", as the number reading writes them) rounded half away from zero
// to the column's scale; false when the column's precision cannot hold them.
bool ConvertDecimal(const TDirectColumn& column, std::string_view text, TDirectValue& out) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  const size_t intStart = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  std::string_view whole = text.substr(intStart, pos - intStart);
  std::string_view fraction;
  if (pos < text.size() && text[pos] == '.') {
    const size_t fracStart = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    fraction = text.substr(fracStart, pos - fracStart);
  }
  if (pos != text.size() || (whole.empty() && fraction.empty())) return false;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  // The digits kept, then one carry from the first digit dropped.
  std::string& digits = out.chars;
  digits.assign(whole);
  const size_t scale = static_cast<size_t>(column.scale);
  for (size_t k = 0; k < scale; ++k) digits += k < fraction.size() ? fraction[k] : '0';
  if (fraction.size() > scale && fraction[scale] >= '5') {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[k - 1];
    }
  }
  const size_t intDigits = digits.size() - scale;
  if (intDigits > static_cast<size_t>(column.precision - column.scale)) return false;
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  if (column.money) {
    // digits holds at most 19 figures here: a whole number of ten-thousandths.
    int64_t units = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), units);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (negative ? -units < column.minimum : units > column.maximum) return false;
  }
  // The digits become the text again in place (the row's buffer keeps its capacity), the point
  // put back.
  if (scale > 0) digits.insert(intDigits, 1, '.');
  if (intDigits == 0) digits.insert(0, 1, '0');
  if (negative && !zero) digits.insert(0, 1, '-');
  out.kind = TDirectValue::Kind::Chars;
  return true;
}

bool ConvertGuid(std::string_view text, TDirectValue& out) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  out.chars.clear();
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (k == 8 || k == 13 || k == 18 || k == 23) {
      if (c != '-') return false;
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
      // as it is
    } else if (c >= 'a' && c <= 'f') {
      out.chars += static_cast<char>(c - 'a' + 'A');
      continue;
    } else {
      return false;
    }
    out.chars += c;
  }
  out.kind = TDirectValue::Kind::Chars;
  return true;
}

size_t Utf16Units(std::string_view utf8) {
  size_t units = 0;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

Host TDirectColumn::HostKind() const {
  switch (type) {
    case TDirectType::WholeNumber:
    case TDirectType::Bit: return Host::Integer;
    case TDirectType::Float: return Host::Float;
    case TDirectType::Real: return Host::Real;
    case TDirectType::DateTime:
    case TDirectType::SmallDateTime: return Host::DateTime;
    case TDirectType::NText: return Host::Text;
    case TDirectType::Binary: return Host::Bytes;
    default: return Host::Chars;
  }
}

bool TDirectColumn::Takes(TValueClass valueClass) const {
  switch (type) {
    case TDirectType::WholeNumber: return valueClass == TValueClass::WholeNumber;
    case TDirectType::Bit: return valueClass == TValueClass::Boolean;
    case TDirectType::Float:
    case TDirectType::Real: return valueClass == TValueClass::Float;
    case TDirectType::Decimal: return valueClass == TValueClass::Decimal;
    case TDirectType::NText:
    case TDirectType::Text:
    case TDirectType::Guid: return valueClass == TValueClass::Text;
    case TDirectType::Binary: return valueClass == TValueClass::Bytes;
    default: return valueClass == TValueClass::Date;
  }
}

std::optional<TDirectColumn> DirectColumnOf(std::string_view dataType, int64_t length, int precision, int scale) {
  TDirectColumn c;
  c.typeName = std::string(dataType);
  c.length = length;
  c.precision = precision;
  c.scale = scale;
  auto whole = [&](int64_t minimum, int64_t maximum) {
    c.type = TDirectType::WholeNumber;
    c.minimum = minimum;
    c.maximum = maximum;
    return c;
  };
  if (dataType == "tinyint") return whole(0, 255);
  if (dataType == "smallint") return whole(-32768, 32767);
  if (dataType == "int") return whole(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (dataType == "bigint") return whole(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  if (dataType == "bit") {
    c.type = TDirectType::Bit;
    return c;
  }
  if (dataType == "float") {
    // float(24) is real under another name.
    c.type = precision > 0 && precision <= 24 ? TDirectType::Real : TDirectType::Float;
    return c;
  }
  if (dataType == "real") {
    c.type = TDirectType::Real;
    return c;
  }
  if (dataType == "decimal" || dataType == "numeric") {
    if (precision < 1 || precision > 38 || scale < 0 || scale > precision) return std::nullopt;
    c.type = TDirectType::Decimal;
    return c;
  }
  if (dataType == "money" || dataType == "smallmoney") {
    c.type = TDirectType::Decimal;
    c.money = true;
    c.precision = dataType == "money" ? 19 : 10;
    c.scale = 4;
    c.minimum = dataType == "money" ? std::numeric_limits<int64_t>::min() : -2147483648LL;
    c.maximum = dataType == "money" ? std::numeric_limits<int64_t>::max() : 2147483647LL;
    return c;
  }
  if (dataType == "nchar" || dataType == "nvarchar" || dataType == "ntext") {
    c.type = TDirectType::NText;
    return c;
  }
  if (dataType == "char" || dataType == "varchar" || dataType == "text") {
    c.type = TDirectType::Text;
    return c;
  }
  if (dataType == "binary" || dataType == "varbinary" || dataType == "image") {
    c.type = TDirectType::Binary;
    return c;
  }
  if (dataType == "uniqueidentifier") {
    c.type = TDirectType::Guid;
    return c;
  }
  if (dataType == "datetime") {
    c.type = TDirectType::DateTime;
    return c;
  }
  if (dataType == "smalldatetime") {
    c.type = TDirectType::SmallDateTime;
    return c;
  }
  if (dataType == "date") {
    c.type = TDirectType::Date;
    return c;
  }
  if (dataType == "datetime2" || dataType == "time") {
    if (scale < 0 || scale > 7) return std::nullopt;
    c.type = dataType == "datetime2" ? TDirectType::DateTime2 : TDirectType::Time;
    return c;
  }
  // datetimeoffset (db-lib reads no text form of it), sql_variant, xml, spatial types, rowversion and the rest go by the server.
  return std::nullopt;
}

bool DirectValueOf(const TDirectColumn& column, const TParamValue& bound, TDirectValue& out) {
  using Kind = TParamValue::Kind;
  if (bound.kind == Kind::Null) {
    out.kind = TDirectValue::Kind::Null;
    return column.nullable;
  }
  switch (column.type) {
    case TDirectType::WholeNumber:
      if (bound.kind != Kind::Integer || bound.integer < column.minimum || bound.integer > column.maximum) return false;
      out.kind = TDirectValue::Kind::Integer;
      out.integer = bound.integer;
      return true;
    case TDirectType::Bit:
      if (bound.kind != Kind::Integer) return false;
      out.kind = TDirectValue::Kind::Integer;
      out.integer = bound.integer != 0 ? 1 : 0;
      return true;
    case TDirectType::Float:
    case TDirectType::Real: {
      if (bound.kind != Kind::Text || bound.text.empty()) return false;
      const std::string& t = bound.text;
      double value = 0;
      // Decimal digits with an optional exponent, as the number reading writes them: no hex,
      // no words, no blanks.
      if (t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
      auto [end, ec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), t.data() + t.size(), value);
      if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return false;
      if (value == 0 && std::signbit(value)) return false;  // whether a sign survives is the server's
      if (column.type == TDirectType::Real) {
        if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return false;
        value = static_cast<double>(static_cast<float>(value));
      }
      out.kind = TDirectValue::Kind::Float;
      out.number = value;
      return true;
    }
    case TDirectType::Decimal:
      if (bound.kind == Kind::Integer) {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, bound.integer);
        (void)ec;
        return ConvertDecimal(column, std::string_view(digits, static_cast<size_t>(end - digits)), out);
      }
      return bound.kind == Kind::Text && ConvertDecimal(column, bound.text, out);
    case TDirectType::NText:
      // db-lib sends a zero length as NULL; a text over the column's length is the server's to
      // refuse (or to cut of its trailing blanks).
      if (bound.kind != Kind::Text || bound.text.empty()) return false;
      if (column.length >= 0 && Utf16Units(bound.text) > static_cast<size_t>(column.length)) return false;
      out.kind = TDirectValue::Kind::BoundText;
      return true;
    case TDirectType::Text:
      if (bound.kind != Kind::Text || bound.text.empty()) return false;
      // Only characters of the code page: SQL Server maps the others by a best fit of its own.
      if (!FitsEncoding(bound.text, TextEncoding::Windows1252)) return false;
      out.chars.clear();
      AppendEncodedText(out.chars, bound.text, TextEncoding::Windows1252);
      if (column.length >= 0 && out.chars.size() > static_cast<size_t>(column.length)) return false;
      out.kind = TDirectValue::Kind::Chars;
      return true;
    case TDirectType::Binary:
      if (bound.kind != Kind::Bytes || bound.text.empty()) return false;
      if (column.length >= 0 && bound.text.size() > static_cast<size_t>(column.length)) return false;
      out.kind = TDirectValue::Kind::BoundBytes;
      return true;
    case TDirectType::Guid: return bound.kind == Kind::Text && ConvertGuid(bound.text, out);
    default: return bound.kind == Kind::Text && ConvertMoment(column, bound.text, out);
  }
}

void SendDirectValue(ProviderBulkCopy& copy, int index, const TDirectValue& value, const TParamValue& bound) {
  switch (value.kind) {
    case TDirectValue::Kind::Null: copy.SetNull(index); return;
    case TDirectValue::Kind::Integer: copy.SetInteger(index, value.integer); return;
    case TDirectValue::Kind::Float: copy.SetFloat(index, value.number); return;
    case TDirectValue::Kind::DateTime:
      copy.SetDateTime(index, static_cast<int32_t>(value.integer >> 32),
                       static_cast<int32_t>(static_cast<uint32_t>(value.integer & 0xFFFFFFFF)));
      return;
    case TDirectValue::Kind::Chars: copy.SetBytes(index, value.chars); return;
    case TDirectValue::Kind::BoundText: copy.SetText(index, bound.text); return;
    case TDirectValue::Kind::BoundBytes: copy.SetBytes(index, bound.text); return;
  }
}

}  // namespace quarrow
