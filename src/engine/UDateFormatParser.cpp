#include "engine/UDateFormatParser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "engine/UDateFormatDetector.h"
#include "platform/TextUtil.h"

namespace quarrow {

TDateLocaleTranslator::TDateLocaleTranslator(const LocaleFacts& locale)
    : AmDesignator(locale.amDesignator), PmDesignator(locale.pmDesignator), LocalMonths(locale.shortMonthNames) {}

const std::array<std::string, 12>& TDateLocaleTranslator::EnglishMonths() {
  static const std::array<std::string, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  return kMonths;
}

TDateFormatParser::TDateFormatParser() : TDateFormatParser(CurrentLocale()) {}
TDateFormatParser::TDateFormatParser(const LocaleFacts& locale) : Translator(locale), localeDayFirst_(locale.dayFirst) {}

namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Day and month as one- or two-digit numbers in either order, then the year, maybe a time:
// 03/04/2020, 15.01.2020. 10:20:30, 1-2-20 10:20. Read by hand: this runs for every such value.
struct DayMonthText {
  int first = 0;
  int second = 0;
  std::string_view year;  // 4 or 2 digits
  std::string_view time;  // what follows after blanks, maybe empty
};

std::optional<DayMonthText> ReadDayMonthText(std::string_view text) {
  DayMonthText parts;
  size_t i = 0;
  auto number = [&](size_t least, size_t most, std::string_view& digits) {
    const size_t start = i;
    while (i < text.size() && i - start < most && IsDigitChar(text[i])) ++i;
    digits = text.substr(start, i - start);
    return digits.size() >= least && (i == text.size() || !IsDigitChar(text[i]));
  };
  std::string_view first, second;
  if (!number(1, 2, first) || i == text.size()) return std::nullopt;
  const char separator = text[i++];
  if (separator != '/' && separator != '.' && separator != '-') return std::nullopt;
  if (!number(1, 2, second) || i == text.size() || text[i++] != separator) return std::nullopt;
  if (!number(2, 4, parts.year) || parts.year.size() == 3) return std::nullopt;
  if (i < text.size() && text[i] == '.') ++i;  // dd.mm.yyyy.
  if (i < text.size()) {
    if (text[i] != ' ' && text[i] != '\t') return std::nullopt;
    parts.time = TrimView(text.substr(i));
  }
  parts.first = (first[0] - '0') * (first.size() == 2 ? 10 : 1) + (first.size() == 2 ? first[1] - '0' : 0);
  parts.second = (second[0] - '0') * (second.size() == 2 ? 10 : 1) + (second.size() == 2 ? second[1] - '0' : 0);
  return parts;
}

// Whether the text ends with a time of day: h:mm, with seconds and a fraction or without.
bool EndsWithTime(std::string_view text) {
  size_t end = text.size();
  size_t digits = end;
  while (digits > 0 && IsDigitChar(text[digits - 1])) --digits;
  if (digits < end && digits > 0 && (text[digits - 1] == '.' || text[digits - 1] == ',')) end = digits - 1;
  return end >= 4 && IsDigitChar(text[end - 1]) && IsDigitChar(text[end - 2]) && text[end - 3] == ':' &&
         IsDigitChar(text[end - 4]);
}

// A zone at the end of a date-time text: Z, UTC or GMT, or a signed hour with minutes or without
// (+02:00, -0530, +5), after a time. Read from the end without a pattern: texts can be long.
struct ZoneOffset {
  size_t start = 0;  // where the zone begins
  char sign = '+';
  int hours = 0;
  int minutes = 0;
};

std::optional<ZoneOffset> FindZoneOffset(std::string_view text) {
  ZoneOffset zone;
  size_t i = text.size();
  auto endsWithName = [&](size_t end) {
    for (std::string_view name : {"UTC", "GMT"}) {
      if (end >= 3 && SameText(text.substr(end - 3, 3), name)) return true;
    }
    return false;
  };
  if (i >= 1 && (text[i - 1] == 'Z' || text[i - 1] == 'z')) {
    zone.start = i - 1;
  } else if (endsWithName(i)) {
    zone.start = i - 3;
  } else {
    size_t digits = i;
    while (digits > 0 && IsDigitChar(text[digits - 1])) --digits;
    const size_t count = i - digits;
    std::string_view hours, minutes;
    if (count == 4) {
      hours = text.substr(digits, 2);
      minutes = text.substr(digits + 2, 2);
    } else if (count == 2 && digits > 0 && text[digits - 1] == ':') {
      minutes = text.substr(digits, 2);
      size_t h = digits - 1;
      while (h > 0 && IsDigitChar(text[h - 1]) && digits - 1 - h < 2) --h;
      hours = text.substr(h, digits - 1 - h);
      digits = h;
    } else if (count == 1 || count == 2) {
      hours = text.substr(digits, count);
    } else {
      return std::nullopt;
    }
    if (hours.empty() || digits == 0 || (text[digits - 1] != '+' && text[digits - 1] != '-')) return std::nullopt;
    zone.sign = text[digits - 1];
    zone.hours = StrToIntDef(hours, 0);
    zone.minutes = minutes.empty() ? 0 : StrToIntDef(minutes, 0);
    zone.start = digits - 1;
    if (endsWithName(zone.start)) zone.start -= 3;  // GMT+0200
  }
  if (!EndsWithTime(TrimView(text.substr(0, zone.start)))) return std::nullopt;
  return zone;
}

// The numbers the Excel serial forms take: 43831, 43831.25, 0.5.
bool IsSerialText(std::string_view value) {
  const auto& detector = TDateFormatDetector::Instance();
  for (const char* excel : {"Excel Time", "Excel DateTime", "Excel Date"}) {
    if (detector.Find(excel)->regex.Matches(value)) return true;
  }
  return false;
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// 1 for a day/month format that writes the day first, 0 for one that writes the month first,
// -1 for any other format.
int DayFirstOf(std::string_view format) {
  if (!IsDayMonthFormat(format)) return -1;
  return format.substr(0, 2) == "dd" ? 1 : 0;
}

// The same format with day and month exchanged, when the list has it.
std::string DayMonthTwin(const std::string& format) {
  std::string twin = format;
  twin.replace(0, 2, format.substr(3, 2));
  twin.replace(3, 2, format.substr(0, 2));
  const auto& formats = DateFormatList();
  return std::find(formats.begin(), formats.end(), twin) != formats.end() ? twin : format;
}

}  // namespace

namespace {

// The formats of the list that read `text` (a zone after its time aside): `wanted` says which.
template <class Wanted>
bool SomeDateFormatReads(std::string_view text, Wanted wanted) {
  std::string v = UpperCase(Trim(text));
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\''))) {
    v = v.substr(1, v.size() - 2);
  }
  // A zone after the time is read apart from the date and time it follows.
  if (const std::optional<ZoneOffset> zone = FindZoneOffset(v)) v = std::string(TrimView(std::string_view(v).substr(0, zone->start)));
  for (const auto& entry : TDateFormatDetector::Instance().Entries()) {
    if (StartsText("Excel", entry.format) || !wanted(entry.format)) continue;
    if (entry.regex.Matches(v)) return true;
  }
  return false;
}

bool IsTimeOfDayFormat(std::string_view format) { return format.substr(0, 2) == "hh"; }

}  // namespace

bool DateFormatReads(std::string_view text) {
  return SomeDateFormatReads(text, [](std::string_view) { return true; });
}

bool DateFormatReadsADay(std::string_view text) {
  return SomeDateFormatReads(text, [](std::string_view format) { return !IsTimeOfDayFormat(format); });
}

bool IsDayMonthFormat(std::string_view format) {
  if (format.size() < 5) return false;
  const std::string_view first = format.substr(0, 2), second = format.substr(3, 2);
  const char separator = format[2];
  return (separator == '/' || separator == '.' || separator == '-') &&
         ((first == "dd" && second == "mm") || (first == "mm" && second == "dd"));
}

void TDateFormatParser::Build() {
  // Called by each dialect's constructor, once the virtual display form is its own.
  displayFormats_.clear();
  formatChoices_ = {std::string(kAutoDetect)};
  for (const auto& format : DateFormatList()) {
    std::string display = DisplayForm(format);
    bool seen = false;
    for (const auto& [d, f] : displayFormats_) seen = seen || d == display;
    if (!seen) displayFormats_.emplace_back(display, format);
    formatChoices_.push_back(display);
  }
  RegisterNativeFormats();
  resolved_.clear();
  built_ = true;
}

void TDateFormatParser::Reset() {
  MonthCache.clear();
  AmPmCache.clear();
}

std::string TDateFormatParser::Detect(std::string_view value, bool serials) {
  Reset();
  std::string v = UpperCase(Trim(value));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
  const auto& entries = TDateFormatDetector::Instance().Entries();
  for (const auto& entry : entries) {
    if (StartsText("Excel", entry.format)) continue;
    if (entry.regex.Matches(v)) return entry.format;
  }
  if (!serials) return std::string(kCannotDetect);
  // The Excel serial numbers are tried last, on the value as given. A pure
  // fraction ("0.5") is a time of day: the time pattern is a strict subset of
  // the date-time one, so it has to be asked first or it could never win.
  for (const char* excel : {"Excel Time", "Excel DateTime", "Excel Date"}) {
    if (TDateFormatDetector::Instance().Find(excel)->regex.Matches(value)) return excel;
  }
  return std::string(kCannotDetect);
}

std::string TDateFormatParser::DefaultFormat() const { return DisplayForm("yyyy-mm-dd hh24:mi:ss"); }

std::string TDateFormatParser::DetectForDB(std::string_view value) {
  std::string display = DisplayForm(Detect(value));
  return SameText(display, kCannotDetect) ? DefaultFormat() : display;
}

TDateColumnSample TDateFormatParser::SampleColumn(const std::vector<std::vector<std::string>>& rows, size_t column) {
  TDateColumnSample sample{"CANNOT DETECT", {}};
  std::string lastSerialForm;
  bool any = false, allSerials = true;
  int dayFirstVotes = 0, monthFirstVotes = 0;
  for (const auto& row : rows) {
    if (column >= row.size()) continue;
    const std::string& value = row[column];
    if (value.empty() || SameText(value, "N/A")) continue;
    any = true;
    const std::string_view trimmed = TrimView(value);
    if (IsSerialText(trimmed)) {
      lastSerialForm = Detect(trimmed, true);
    } else {
      allSerials = false;
    }
    // A bare number tells a format only when the whole column is serials (decided below).
    std::string format = Detect(value, false);
    if (!SameText(format, kCannotDetect)) sample.format = format;
    if (IsDayMonthFormat(format) || SameText(format, kCannotDetect)) {
      if (auto parts = ReadDayMonthText(trimmed)) {
        if (parts->first > 12) ++dayFirstVotes;
        if (parts->second > 12) ++monthFirstVotes;
      }
    }
  }
  sample.rule.serials = any && allSerials;
  if (sample.rule.serials) sample.format = lastSerialForm;
  sample.rule.order = dayFirstVotes > monthFirstVotes   ? TDayMonthOrder::DayFirst
                      : monthFirstVotes > dayFirstVotes ? TDayMonthOrder::MonthFirst
                                                        : LocaleOrder();
  // The format names the column's order, so that it reads the same wherever it is shown.
  const int formatDayFirst = DayFirstOf(sample.format);
  if (formatDayFirst >= 0 && (formatDayFirst == 1) != (sample.rule.order == TDayMonthOrder::DayFirst)) {
    sample.format = DayMonthTwin(sample.format);
  }
  return sample;
}

std::string TDateFormatParser::DetectColumnFormatRaw(const std::vector<std::vector<std::string>>& rows, size_t column) {
  return SampleColumn(rows, column).format;
}

std::string TDateFormatParser::DetectColumnFormat(const std::vector<std::vector<std::string>>& rows, size_t column) {
  if (rows.empty() || column >= rows.front().size()) return DefaultFormat();
  std::string raw = DetectColumnFormatRaw(rows, column);
  if (SameText(raw, kCannotDetect)) return DefaultFormat();
  return DisplayForm(raw);
}

std::string TDateFormatParser::FormatOfDisplay(std::string_view display) const {
  for (const auto& [d, f] : displayFormats_) {
    if (d == display) return f;
  }
  return std::string(display);
}

std::string ExcelSerialToText(std::string_view value) {
  char* end = nullptr;
  std::string text(value);
  double x = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(x) || std::fabs(x) > 3e6) x = 0;
  // Milliseconds are rounded first, as the date-time type holds them, then dropped.
  long long totalMs = std::llround(x * 86400000.0);
  long long days = totalMs / 86400000LL;
  long long msOfDay = totalMs % 86400000LL;
  if (msOfDay < 0) {
    msOfDay += 86400000LL;
    --days;
  }
  long long seconds = msOfDay / 1000;
  char time[48];
  std::snprintf(time, sizeof time, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  if (x < 1) return time;
  // Civil date of 1899-12-30 + days (serial 25569 is 1970-01-01).
  long long dayNumber = days - 25569 + 719468;
  long long era = (dayNumber >= 0 ? dayNumber : dayNumber - 146096) / 146097;
  long long doe = dayNumber - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  long long y = yoe + era * 400 + (m <= 2);
  char date[80];
  std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld", y, m, d);
  return value.find('.') != std::string_view::npos ? std::string(date) + " " + time : std::string(date);
}

const std::string& TDateFormatParser::FormatForDB(std::string_view value, std::string_view configuredFormat) {
  TDateColumnRule rule;
  rule.serials = true;
  return FormatForDB(value, configuredFormat, rule);
}

const std::string& TDateFormatParser::FormatForDB(std::string_view value, std::string_view configuredFormat,
                                                  const TDateColumnRule& rule) {
  Current.assign(value);
  if (value.empty()) return Current;
  const ResolvedFormat& resolved = Resolve(configuredFormat);
  // A format is applied only to a value written in it; any other value is read as what it is.
  bool matches = false;
  if (!resolved.perRecord && resolved.entry != nullptr) {
    // The buffer is kept from value to value: this runs for every date of a column.
    upperValue_.assign(TrimView(value));
    if (!resolved.excel) UpperCaseInPlace(upperValue_);
    matches = resolved.entry->regex.Matches(upperValue_);
  }
  if (matches) {
    Format = resolved.format;
  } else if (resolved.perRecord || resolved.entry != nullptr) {
    Format = Detect(value, rule.serials || resolved.excel);
  } else {
    Format = resolved.format;  // "auto detect" nothing settled, or no format at all: passed on
  }
  // A configured format that names the order of day and month fixes it; else the column's samples do.
  const int dayFirst = resolved.dayFirst >= 0                        ? resolved.dayFirst
                       : rule.order == TDayMonthOrder::AsWritten ? -1
                                                                 : rule.order == TDayMonthOrder::DayFirst;
  if ((IsDayMonthFormat(Format) || Format == kCannotDetect) && RewriteDayMonth(value, dayFirst)) {
    // year-month-day now
  } else if (IsNative(Format)) {
    RewriteNative();
  } else if (Format == "Excel DateTime" || Format == "Excel Date" || Format == "Excel Time") {
    Current = ExcelSerialToText(Current);
  }
  PostProcess();
  ApplyZoneOffset(value, rule.keepsOffset);
  return Current;
}

bool TDateFormatParser::RewriteDayMonth(std::string_view value, int order) {
  const auto parts = ReadDayMonthText(TrimView(Current));
  if (!parts) return false;
  const bool dayFirst = order >= 0               ? order == 1
                        : IsDayMonthFormat(Format) ? DayFirstOf(Format) == 1
                                                   : parts->first > 12;
  const int day = dayFirst ? parts->first : parts->second, month = dayFirst ? parts->second : parts->first;
  if (month < 1 || month > 12 || day < 1 || day > 31) {
    throw std::runtime_error("The date \"" + std::string(value) + "\" does not fit its column, whose dates are written " +
                             (dayFirst ? "day before month" : "month before day"));
  }
  // Written into the kept buffer: this runs for every such value.
  rewritten_.clear();
  if (parts->year.size() == 2) rewritten_ += "20";
  rewritten_ += parts->year;
  rewritten_ += '-';
  rewritten_ += TwoDigits(month);
  rewritten_ += '-';
  rewritten_ += TwoDigits(day);
  if (!parts->time.empty()) {
    rewritten_ += ' ';
    const size_t timeStart = rewritten_.size();
    rewritten_ += parts->time;
    // hh24.mi.ss and hh24.mi
    if (parts->time.find(':') == std::string_view::npos) {
      std::replace(rewritten_.begin() + static_cast<std::ptrdiff_t>(timeStart), rewritten_.end(), '.', ':');
    }
  }
  Current.swap(rewritten_);
  return true;
}

void TDateFormatParser::ApplyZoneOffset(std::string_view value, bool keep) {
  const std::string_view text = TrimView(Current);
  const std::optional<ZoneOffset> zone = FindZoneOffset(text);
  if (!zone) return;
  const std::string body(TrimView(text.substr(0, zone->start)));
  const std::string offset = std::string(1, zone->sign) + TwoDigits(zone->hours) + ":" + TwoDigits(zone->minutes);
  if (keep) {
    // The ISO form takes the offset straight after the time; the other forms after a blank.
    Current = body + (body.find('T') != std::string::npos ? "" : " ") + (zone->hours == 0 && zone->minutes == 0 ? "+00:00" : offset);
  } else if (zone->hours == 0 && zone->minutes == 0) {
    Current = body;
  } else {
    throw std::runtime_error("The date \"" + std::string(value) + "\" has the zone offset " + offset +
                             ", which its column cannot keep");
  }
}

const TDateFormatParser::ResolvedFormat& TDateFormatParser::Resolve(std::string_view configuredFormat) {
  for (const ResolvedFormat& known : resolved_) {
    if (known.configured == configuredFormat) return known;
  }
  ResolvedFormat resolved;
  resolved.configured = configuredFormat;
  resolved.perRecord = SameText(configuredFormat, "detect per record");
  resolved.format = FormatOfDisplay(configuredFormat);
  resolved.entry = TDateFormatDetector::Instance().Find(resolved.format);
  resolved.excel = StartsText("Excel", resolved.format) && resolved.entry != nullptr;
  resolved.native = IsNative(resolved.format);
  resolved.dayFirst = DayFirstOf(resolved.format);
  resolved_.push_back(std::move(resolved));
  return resolved_.back();
}

TParsedDateTime TDateFormatParser::ParseToDateTime(std::string_view value, std::string_view format) const {
  TParsedDateTime result;
  const TDateFormatEntry* entry = TDateFormatDetector::Instance().Find(format);
  if (entry == nullptr) return result;
  auto groups = entry->regex.Match(UpperCase(Trim(value)));
  if (!groups) return result;
  bool hourSeen = false, minuteSeen = false;
  for (size_t g = 0; g < groups->size() && g < entry->keys.size(); ++g) {
    const std::string& key = entry->keys[g];
    const std::string& text = (*groups)[g];
    if (text.empty()) continue;
    int number = StrToIntDef(text, 0);
    if (key == kYear4Key) {
      result.year = number;
    } else if (key == kYear2Key) {
      result.year = 2000 + number;
    } else if (key == kMonthKey || key == kMonth2Key) {
      result.month = number;
    } else if (key == kMonthNameKey) {
      for (int m = 0; m < 12; ++m) {
        if (SameText(text.substr(0, 3), TDateLocaleTranslator::EnglishMonths()[static_cast<size_t>(m)])) result.month = m + 1;
      }
    } else if (key == kDayKey || key == kDay2Key) {
      result.day = number;
    } else if (key == kHourKey && !hourSeen) {
      result.hour = number;
      hourSeen = true;
    } else if (key == kMinuteKey && !minuteSeen) {
      result.minute = number;
      minuteSeen = true;
    } else if (key == kSecondKey) {
      result.second = number;
    } else if (key[0] == 'F') {
      result.millisecond = StrToIntDef(text.substr(0, 3), 0);
      for (size_t k = text.size(); k < 3; ++k) result.millisecond *= 10;
    }
  }
  if (ContainsText(value, "PM")) result.hour += 12;
  return result;
}

}  // namespace quarrow
