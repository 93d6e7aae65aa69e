#pragma once
// The ordered list of date, time and timestamp formats a text value can be in, each with the
// regular expression that recognises it. Built once per process.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Pcre.h"

namespace quarrow {

struct TDateFormatEntry {
  std::string format;          // "yyyy-mm-dd hh24:mi:ss"
  std::string pattern;         // "^(\d{4})-..."
  std::vector<std::string> keys;  // the token key of each capture group, in order
  TRegex regex;
};

class TDateFormatDetector {
 public:
  // The process-wide list.
  static const TDateFormatDetector& Instance();

  const std::vector<TDateFormatEntry>& Entries() const { return entries_; }
  // The entry of a format, or nullptr.
  const TDateFormatEntry* Find(std::string_view format) const;

 private:
  TDateFormatDetector();
  std::vector<TDateFormatEntry> entries_;
};

// Token keys of capture groups.
inline constexpr std::string_view kYear4Key = "YEAR_4_REG";
inline constexpr std::string_view kYear2Key = "YEAR_2_REG";
inline constexpr std::string_view kMonthKey = "MONTH_D_REG";
inline constexpr std::string_view kMonth2Key = "MONTH_D_2_REG";
inline constexpr std::string_view kMonthNameKey = "MONTH_W_REG";
inline constexpr std::string_view kDayKey = "DAY_REG";
inline constexpr std::string_view kDay2Key = "DAY_2_REG";
inline constexpr std::string_view kHourKey = "HOUR_REG";
inline constexpr std::string_view kMinuteKey = "MINUTE_REG";
inline constexpr std::string_view kSecondKey = "SECOND_REG";

// The 87 format texts in their order.
const std::vector<std::string>& DateFormatList();

}  // namespace quarrow
