#pragma once
// The locale facts that parsing and formatting need: taken from the process locale
// (setlocale(LC_ALL, "") at start), replaceable as a whole so tests can pin them.
#include <array>
#include <string>

namespace quarrow {

struct LocaleFacts {
  std::string decimalSeparator = ".";
  std::string timeSeparator = ":";
  std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string amDesignator = "AM";
  std::string pmDesignator = "PM";
  std::string languageName = "C";
  // The locale's short date writes the day before the month (13/02/2020, 13.02.2020).
  bool dayFirst = false;
};

// Reads the facts of the current process locale.
LocaleFacts ReadProcessLocale();

// The facts in force; read from the process locale on first use unless set.
const LocaleFacts& CurrentLocale();
void SetCurrentLocale(LocaleFacts facts);

// setlocale(LC_ALL, "") with a fallback to "C.UTF-8" when the environment names a missing
// locale, then refreshes CurrentLocale(). Numeric formatting of the C library stays "C" so
// that SQL texts never pick up a decimal comma.
void InitProcessLocale();

}  // namespace quarrow
