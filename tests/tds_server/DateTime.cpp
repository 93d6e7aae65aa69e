#include "DateTime.h"

#include <cctype>
#include <cstdio>

namespace tds {

int64_t DaysFromCivil(int y, int m, int d) {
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

bool ValidDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

void ShiftMinutes(DateTimeParts& p, int minutes) {
  constexpr int64_t kPerDay = 24 * 60;
  const int64_t total = DaysFromCivil(p.year, p.month, p.day) * kPerDay + p.hour * 60 + p.minute + minutes;
  const int64_t days = total >= 0 ? total / kPerDay : -((-total + kPerDay - 1) / kPerDay);
  const int64_t ofDay = total - days * kPerDay;
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(ofDay / 60);
  p.minute = static_cast<int>(ofDay % 60);
}

namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view t) : t_(t) {}
  bool End() const { return i_ >= t_.size(); }
  char Peek() const { return End() ? '\0' : t_[i_]; }
  void SkipBlanks() {
    while (!End() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
  }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  // Reads 1..maxDigits digits; returns count read (0 when none).
  int Number(int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (n < maxDigits && std::isdigit(static_cast<unsigned char>(Peek()))) {
      value = value * 10 + (t_[i_++] - '0');
      ++n;
    }
    return n;
  }
  std::string Word() {
    std::string w;
    while (std::isalpha(static_cast<unsigned char>(Peek()))) {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(t_[i_++])));
    }
    return w;
  }
  size_t Pos() const { return i_; }
  void SetPos(size_t p) { i_ = p; }

 private:
  std::string_view t_;
  size_t i_ = 0;
};

int MonthFromName(const std::string& w) {
  static const char* kNames[] = {"january", "february", "march", "april", "may", "june", "july",
                                 "august", "september", "october", "november", "december"};
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string full = kNames[m];
    if (w == full || w == full.substr(0, 3)) return m + 1;
  }
  return 0;
}

int ExpandYear(int year, int digits) {
  if (digits == 2) return year < 50 ? 2000 + year : 1900 + year;
  return year;
}

bool ParseDate(Scanner& s, DateTimeParts& p) {
  size_t start = s.Pos();
  int a = 0;
  int na = s.Number(8, a);
  if (na == 8) {  // yyyymmdd
    p.year = a / 10000;
    p.month = a / 100 % 100;
    p.day = a % 100;
    return true;
  }
  if (na == 4) {  // yyyy-mm-dd, yyyy/mm/dd, yyyy.mm.dd
    char sep = s.Peek();
    if (sep != '-' && sep != '/' && sep != '.') return false;
    s.Eat(sep);
    int m = 0, d = 0;
    if (s.Number(2, m) == 0 || !s.Eat(sep) || s.Number(2, d) == 0) return false;
    p.year = a;
    p.month = m;
    p.day = d;
    return true;
  }
  if (na == 1 || na == 2) {
    char sep = s.Peek();
    if (sep == '-' || sep == '/' || sep == '.') {  // mdy
      s.Eat(sep);
      int d = 0, y = 0;
      if (s.Number(2, d) == 0 || !s.Eat(sep)) return false;
      int ny = s.Number(4, y);
      if (ny != 2 && ny != 4) return false;
      p.month = a;
      p.day = d;
      p.year = ExpandYear(y, ny);
      return true;
    }
    if (sep == ' ') {  // d mon yyyy
      s.SkipBlanks();
      int month = MonthFromName(s.Word());
      if (month == 0) return false;
      s.SkipBlanks();
      int y = 0;
      int ny = s.Number(4, y);
      if (ny != 2 && ny != 4) return false;
      p.day = a;
      p.month = month;
      p.year = ExpandYear(y, ny);
      return true;
    }
    s.SetPos(start);
    return false;
  }
  if (na == 0) {  // mon d[,] yyyy
    int month = MonthFromName(s.Word());
    if (month == 0) {
      s.SetPos(start);
      return false;
    }
    s.SkipBlanks();
    int d = 0, y = 0;
    if (s.Number(2, d) == 0) return false;
    s.Eat(',');
    s.SkipBlanks();
    int ny = s.Number(4, y);
    if (ny != 2 && ny != 4) return false;
    p.month = month;
    p.day = d;
    p.year = ExpandYear(y, ny);
    return true;
  }
  return false;
}

bool ParseTime(Scanner& s, DateTimeParts& p) {
  int h = 0;
  if (s.Number(2, h) == 0) return false;
  int mi = 0, sec = 0;
  bool hasMinutes = false;
  if (s.Eat(':')) {
    if (s.Number(2, mi) == 0) return false;
    hasMinutes = true;
    if (s.Eat(':')) {
      if (s.Number(2, sec) == 0) return false;
      if (s.Eat('.') || s.Eat(':')) {
        int64_t fraction = 0;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(s.Peek()))) {
          int digit = 0;
          s.Number(1, digit);
          if (digits < 7) fraction = fraction * 10 + digit;
          ++digits;
        }
        if (digits == 0) return false;
        for (int i = digits; i < 7; ++i) fraction *= 10;
        p.fraction = fraction;
        p.fractionDigits = digits;
      }
    }
  }
  s.SkipBlanks();
  size_t beforeWord = s.Pos();
  std::string word = s.Word();
  if (word == "am" || word == "pm") {
    if (h < 1 || h > 12) return false;
    if (word == "am" && h == 12) h = 0;
    if (word == "pm" && h != 12) h += 12;
  } else {
    s.SetPos(beforeWord);
    if (!hasMinutes) return false;
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  p.hour = h;
  p.minute = mi;
  p.second = sec;
  p.hasTime = true;
  return true;
}

bool ParseOffset(Scanner& s, DateTimeParts& p) {
  s.SkipBlanks();
  if (s.Eat('Z') || s.Eat('z')) {
    p.hasOffset = true;
    p.offsetMinutes = 0;
    return true;
  }
  char sign = s.Peek();
  if (sign != '+' && sign != '-') return false;
  s.Eat(sign);
  int h = 0, m = 0;
  if (s.Number(2, h) != 2 || !s.Eat(':') || s.Number(2, m) != 2 || h > 14 || m > 59) return false;
  p.hasOffset = true;
  p.offsetMinutes = (sign == '-' ? -1 : 1) * (h * 60 + m);
  return true;
}

}  // namespace

std::optional<DateTimeParts> ParseDateTimeText(std::string_view text) {
  Scanner s(text);
  DateTimeParts p;
  s.SkipBlanks();
  size_t start = s.Pos();
  if (ParseDate(s, p)) {
    p.hasDate = true;
    if (!ValidDate(p.year, p.month, p.day)) return std::nullopt;
    bool sawT = s.Eat('T');
    s.SkipBlanks();
    if (!s.End()) {
      if (!ParseTime(s, p)) return std::nullopt;
      ParseOffset(s, p);
    } else if (sawT) {
      return std::nullopt;
    }
  } else {
    s.SetPos(start);
    if (!ParseTime(s, p)) return std::nullopt;
    ParseOffset(s, p);
  }
  s.SkipBlanks();
  if (!s.End()) return std::nullopt;
  return p;
}

namespace {

// Rounds the fraction to `digits` decimal digits (of 7), carrying into seconds and beyond.
void RoundFraction(DateTimeParts& p, int digits) {
  int64_t unit = 1;
  for (int i = digits; i < 7; ++i) unit *= 10;
  int64_t rounded = (p.fraction + unit / 2) / unit * unit;
  if (unit == 1) rounded = p.fraction;
  p.fraction = rounded;
  if (p.fraction >= 10000000) {
    p.fraction -= 10000000;
    int64_t days = DaysFromCivil(p.year, p.month, p.day);
    int64_t secs = p.hour * 3600 + p.minute * 60 + p.second + 1;
    if (secs >= 86400) {
      secs -= 86400;
      ++days;
    }
    CivilFromDays(days, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
  }
}

// Digits gathered in a buffer and appended at once: formatting runs once per stored temporal value.
void AppendFixed(std::string& out, long long value, int width) {
  char digits[48];
  char* const end = digits + sizeof digits;
  char* p = end;
  const bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  while (end - p < width && p > digits + 1) *--p = '0';
  if (negative) out += '-';
  out.append(p, end);
}

void AppendDate(std::string& out, const DateTimeParts& p) {
  AppendFixed(out, p.year, 4);
  out += '-';
  AppendFixed(out, p.month, 2);
  out += '-';
  AppendFixed(out, p.day, 2);
}

void AppendTime(std::string& out, const DateTimeParts& p, int fractionDigits) {
  AppendFixed(out, p.hour, 2);
  out += ':';
  AppendFixed(out, p.minute, 2);
  out += ':';
  AppendFixed(out, p.second, 2);
  if (fractionDigits > 0) {
    out += '.';
    const size_t at = out.size();
    AppendFixed(out, p.fraction, 7);
    out.resize(at + static_cast<size_t>(fractionDigits));
  }
}

}  // namespace

void FormatPartsInto(const DateTimeParts& p, const SqlType& type, std::string& out) {
  out.clear();
  if (type.id != TypeId::Time) AppendDate(out, p);
  switch (type.id) {
    case TypeId::Date: break;
    case TypeId::Time: AppendTime(out, p, 7); break;
    case TypeId::DateTime:
      out += ' ';
      AppendTime(out, p, 3);
      break;
    case TypeId::SmallDateTime:
      out += ' ';
      AppendTime(out, p, 0);
      break;
    case TypeId::DateTimeOffset: {
      int off = p.offsetMinutes;
      out += ' ';
      AppendTime(out, p, 7);
      out += off < 0 ? " -" : " +";
      if (off < 0) off = -off;
      AppendFixed(out, off / 60, 2);
      out += ':';
      AppendFixed(out, off % 60, 2);
      break;
    }
    default:
      out += ' ';
      AppendTime(out, p, 7);
  }
}

std::string FormatParts(const DateTimeParts& p, const SqlType& type) {
  std::string out;
  out.reserve(40);
  FormatPartsInto(p, type, out);
  return out;
}

TemporalResult ToTemporalText(const DateTimeParts& in, const SqlType& type, std::string& out) {
  DateTimeParts p = in;
  if (!p.hasDate) {
    p.year = 1900;
    p.month = 1;
    p.day = 1;
  }
  switch (type.id) {
    case TypeId::DateTime: {
      if (in.fractionDigits > 3) return TemporalResult::Invalid;
      // 1/300-second ticks, rounded.
      int64_t ticks = (p.fraction * 300 + 5000000) / 10000000;
      p.fraction = 0;
      if (ticks >= 300) {
        ticks -= 300;
        p.fraction = 10000000;
        RoundFraction(p, 7);
      }
      int64_t ms = (ticks * 10 + 1) / 3;  // 1 -> 3, 2 -> 7
      p.fraction = ms * 10000;
      if (p.year < 1753) return TemporalResult::OutOfRange;
      FormatPartsInto(p, type, out);
      return TemporalResult::Ok;
    }
    case TypeId::SmallDateTime: {
      if (in.fractionDigits > 3) return TemporalResult::Invalid;
      int totalSeconds = p.second;
      p.second = 0;
      p.fraction = 0;
      if (totalSeconds >= 30 || (totalSeconds == 29 && in.fraction >= 9990000)) {
        p.fraction = 10000000;
        p.second = 59;
        RoundFraction(p, 7);
      }
      if (p.year < 1900 || DaysFromCivil(p.year, p.month, p.day) > DaysFromCivil(2079, 6, 6)) {
        return TemporalResult::OutOfRange;
      }
      FormatPartsInto(p, type, out);
      return TemporalResult::Ok;
    }
    case TypeId::Date:
      FormatPartsInto(p, type, out);
      return TemporalResult::Ok;
    case TypeId::Time:
      RoundFraction(p, type.scale);
      FormatPartsInto(p, type, out);
      return TemporalResult::Ok;
    case TypeId::DateTimeOffset:
      RoundFraction(p, type.scale);
      if (p.year > 9999) return TemporalResult::OutOfRange;
      FormatPartsInto(p, type, out);
      return TemporalResult::Ok;
    default:
      RoundFraction(p, type.scale);
      if (p.year > 9999) return TemporalResult::OutOfRange;
      FormatPartsInto(p, type, out);
      return TemporalResult::Ok;
  }
}

namespace {
void PutLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

std::string EncodeDateTime(const DateTimeParts& p) {
  int64_t days = DaysFromCivil(p.year, p.month, p.day) - DaysFromCivil(1900, 1, 1);
  int64_t ms = p.fraction / 10000;
  int64_t ticks = (p.hour * 3600 + p.minute * 60 + p.second) * 300 + (ms * 3 + 5) / 10;
  std::string out;
  PutLe(out, static_cast<uint32_t>(static_cast<int32_t>(days)), 4);
  PutLe(out, static_cast<uint32_t>(ticks), 4);
  return out;
}

std::string EncodeSmallDateTime(const DateTimeParts& p) {
  int64_t days = DaysFromCivil(p.year, p.month, p.day) - DaysFromCivil(1900, 1, 1);
  std::string out;
  PutLe(out, static_cast<uint16_t>(days), 2);
  PutLe(out, static_cast<uint16_t>(p.hour * 60 + p.minute), 2);
  return out;
}

std::string EncodeDate(const DateTimeParts& p) {
  std::string out;
  PutLe(out, static_cast<uint64_t>(DaysFromCivil(p.year, p.month, p.day) - DaysFromCivil(1, 1, 1)), 3);
  return out;
}

std::string EncodeTime(const DateTimeParts& p, int scale) {
  uint64_t units = static_cast<uint64_t>(p.hour * 3600 + p.minute * 60 + p.second) * 10000000ULL +
                   static_cast<uint64_t>(p.fraction);
  for (int i = scale; i < 7; ++i) units /= 10;
  int bytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
  std::string out;
  PutLe(out, units, bytes);
  return out;
}

DateTimeParts DecodeDateTime(int32_t days, uint32_t ticks) {
  DateTimeParts p;
  CivilFromDays(DaysFromCivil(1900, 1, 1) + days, p.year, p.month, p.day);
  uint32_t secs = ticks / 300;
  uint32_t rest = ticks % 300;
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  p.fraction = static_cast<int64_t>((rest * 10 + 1) / 3) * 10000;
  p.hasDate = p.hasTime = true;
  return p;
}

DateTimeParts DecodeSmallDateTime(uint16_t days, uint16_t minutes) {
  DateTimeParts p;
  CivilFromDays(DaysFromCivil(1900, 1, 1) + days, p.year, p.month, p.day);
  p.hour = minutes / 60;
  p.minute = minutes % 60;
  p.hasDate = p.hasTime = true;
  return p;
}

DateTimeParts DecodeDate(uint32_t days) {
  DateTimeParts p;
  CivilFromDays(DaysFromCivil(1, 1, 1) + days, p.year, p.month, p.day);
  p.hasDate = true;
  return p;
}

void DecodeTime(uint64_t units, int scale, DateTimeParts& p) {
  for (int i = scale; i < 7; ++i) units *= 10;
  uint64_t secs = units / 10000000ULL;
  p.fraction = static_cast<int64_t>(units % 10000000ULL);
  p.hour = static_cast<int>(secs / 3600 % 24);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  p.hasTime = true;
}

}  // namespace tds
