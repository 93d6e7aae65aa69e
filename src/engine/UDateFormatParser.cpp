#include "engine/UDateFormatParser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

TDateFormatParser::TDateFormatParser() : Translator(CurrentLocale()) {}
TDateFormatParser::TDateFormatParser(const LocaleFacts& locale) : Translator(locale) {}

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

std::string TDateFormatParser::Detect(std::string_view value) {
  Reset();
  std::string v = UpperCase(Trim(value));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
  const auto& entries = TDateFormatDetector::Instance().Entries();
  for (const auto& entry : entries) {
    if (StartsText("Excel", entry.format)) continue;
    if (entry.regex.Matches(v)) return entry.format;
  }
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

std::string TDateFormatParser::DetectColumnFormatRaw(const std::vector<std::vector<std::string>>& rows, size_t column) {
  std::string result = "CANNOT DETECT";
  for (const auto& row : rows) {
    if (column >= row.size()) continue;
    const std::string& value = row[column];
    if (value.empty() || SameText(value, "N/A")) continue;
    result = Detect(value);
  }
  return result;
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

std::string TDateFormatParser::FormatForDB(std::string_view value, std::string_view configuredFormat) {
  Current.assign(value);
  if (value.empty()) return Current;
  bool native;
  if (SameText(configuredFormat, "detect per record")) {
    Format = Detect(value);
    native = IsNative(Format);
  } else {
    const ResolvedFormat& resolved = Resolve(configuredFormat);
    Format = resolved.format;
    native = resolved.native;
    // A column's format is settled from a few samples; a value written another way would be
    // passed on as it is and could be read with day and month swapped. It is read as what it is.
    if (resolved.entry != nullptr) {
      // The buffer is kept from value to value: this runs for every date of a column.
      upperValue_.assign(TrimView(value));
      UpperCaseInPlace(upperValue_);
      if (!resolved.entry->regex.Matches(upperValue_)) {
        std::string detected = Detect(value);
        if (!SameText(detected, kCannotDetect)) {
          Format = detected;
          native = IsNative(Format);
        }
      }
    }
  }
  if (native) {
    RewriteNative();
  } else if (Format == "Excel DateTime" || Format == "Excel Date" || Format == "Excel Time") {
    Current = ExcelSerialToText(Current);
  }
  PostProcess();
  return Current;
}

const TDateFormatParser::ResolvedFormat& TDateFormatParser::Resolve(std::string_view configuredFormat) {
  for (const ResolvedFormat& known : resolved_) {
    if (known.configured == configuredFormat) return known;
  }
  ResolvedFormat resolved;
  resolved.configured = configuredFormat;
  resolved.format = FormatOfDisplay(configuredFormat);
  if (!StartsText("Excel", resolved.format)) resolved.entry = TDateFormatDetector::Instance().Find(resolved.format);
  resolved.native = IsNative(resolved.format);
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
