/*
 * Gathers locale facts from the C library and caches them in one process-wide optional guarded by
 * a mutex. CurrentLocale reads the process locale on first use, SetCurrentLocale replaces the
 * cached facts, and InitProcessLocale sets the process locale before refreshing them. The decimal
 * separator comes from a separate locale object built from the environment; the time, date, month
 * and AM/PM facts come from nl_langinfo of the current locale.
 */
#include "platform/LocaleInfo.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace quarrow {

namespace {

// A function-local static is built on first call, so the mutex exists whatever the order of static
// initialization.
std::mutex& LocaleMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<LocaleFacts>& Facts() {
  static std::optional<LocaleFacts> facts;
  return facts;
}

std::string TimeSeparatorFromFormat(const char* format) {
  // T_FMT is something like "%H:%M:%S" or "%Hh%M"; the separator is what follows the hour.
  std::string text = format == nullptr ? "" : format;
  // The bound leaves at least one character after the hour conversion: "%H:%M:%S" gives ":",
  // "%Hh%M" gives "h", and "%H%M" or a format ending in the hour falls through to ":".
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && (text[i + 1] == 'H' || text[i + 1] == 'I' || text[i + 1] == 'k' || text[i + 1] == 'l')) {
      size_t start = i + 2;
      size_t end = text.find('%', start);
      if (end != std::string::npos && end > start) return text.substr(start, end - start);
    }
  }
  return ":";
}

std::string LanguageFromLocaleName(const char* name) {
  std::string text = name == nullptr ? "" : name;
  if (text.empty()) return "C";
  return text;
}

}  // namespace

LocaleFacts ReadProcessLocale() {
  LocaleFacts facts;
  // localeconv reads LC_NUMERIC, which InitProcessLocale keeps at "C"; the user's separator comes
  // from the environment's numeric category through nl_langinfo on a temporary locale object.
  std::string userNumeric;
  // LC_ALL wins over LC_NUMERIC, which wins over LANG; unset or empty variables are skipped.
  if (const char* all = std::getenv("LC_ALL"); all != nullptr && *all) {
    userNumeric = all;
  } else if (const char* numeric = std::getenv("LC_NUMERIC"); numeric != nullptr && *numeric) {
    userNumeric = numeric;
  } else if (const char* lang = std::getenv("LANG"); lang != nullptr && *lang) {
    userNumeric = lang;
  }
  // With no variable set, or a named locale that newlocale cannot load, localeconv is used
  // instead, and it reads the process LC_NUMERIC.
  locale_t numericLocale = userNumeric.empty() ? nullptr : ::newlocale(LC_NUMERIC_MASK, userNumeric.c_str(), nullptr);
  if (numericLocale != nullptr) {
    const char* point = ::nl_langinfo_l(RADIXCHAR, numericLocale);
    if (point != nullptr && *point) facts.decimalSeparator = point;
    ::freelocale(numericLocale);
  } else if (const lconv* conv = std::localeconv(); conv != nullptr && conv->decimal_point && *conv->decimal_point) {
    facts.decimalSeparator = conv->decimal_point;
  }

  facts.timeSeparator = TimeSeparatorFromFormat(::nl_langinfo(T_FMT));
  if (const char* date = ::nl_langinfo(D_FMT); date != nullptr) {
    const std::string_view format(date);
    // Both conversions must appear: "%d/%m/%Y" gives true, "%m/%d/%y" gives false, and a format
    // lacking either gives false.
    const size_t day = format.find("%d"), month = format.find("%m");
    facts.dayFirst = day != std::string_view::npos && month != std::string_view::npos && day < month;
  }
  static constexpr nl_item kMonths[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                          ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  for (size_t i = 0; i < 12; ++i) {
    const char* month = ::nl_langinfo(kMonths[i]);
    if (month != nullptr && *month) facts.shortMonthNames[i] = month;
  }
  const char* am = ::nl_langinfo(AM_STR);
  const char* pm = ::nl_langinfo(PM_STR);
  facts.amDesignator = am == nullptr ? "" : am;
  facts.pmDesignator = pm == nullptr ? "" : pm;
  facts.languageName = LanguageFromLocaleName(std::setlocale(LC_MESSAGES, nullptr));
  return facts;
}

const LocaleFacts& CurrentLocale() {
  std::lock_guard lock(LocaleMutex());
  if (!Facts()) Facts() = ReadProcessLocale();
  return *Facts();
}

void SetCurrentLocale(LocaleFacts facts) {
  std::lock_guard lock(LocaleMutex());
  Facts() = std::move(facts);
}

void InitProcessLocale() {
  if (std::setlocale(LC_ALL, "") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
  // Set after LC_ALL, which would otherwise leave the user's numeric category in force.
  std::setlocale(LC_NUMERIC, "C");
  // Read only after both setlocale calls, so nl_langinfo sees the new locale.
  SetCurrentLocale(ReadProcessLocale());
}

}  // namespace quarrow
