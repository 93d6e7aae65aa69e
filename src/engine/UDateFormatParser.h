#pragma once
// Recognises the format of date, time and timestamp texts among the known formats, picks a format
// per column from sample rows, and rewrites values into a text the destination parses itself.
// One parser per destination kind; this base does no rewriting of its own.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"
#include "db/UFieldTypes.h"
#include "platform/LocaleInfo.h"

namespace quarrow {

struct TDateFormatEntry;

inline constexpr std::string_view kCannotDetect = "Cannot Detect";
inline constexpr std::string_view kAutoDetect = "Auto Detect";

// Whether some date format of the list reads `text` (a zone after its time aside); the Excel
// serial forms are left out, a number among date texts being no date.
bool DateFormatReads(std::string_view text);
// Whether a format that writes a day (a date, or a date and time) reads `text`.
bool DateFormatReadsADay(std::string_view text);

// Local month names and AM/PM designators, and their English forms.
class TDateLocaleTranslator {
 public:
  explicit TDateLocaleTranslator(const LocaleFacts& locale = CurrentLocale());
  std::string AmDesignator;
  std::string PmDesignator;
  std::array<std::string, 12> LocalMonths;
  static const std::array<std::string, 12>& EnglishMonths();
};

// The order of day and month in texts that leave it open (03/04/2020). AsWritten: each value in
// the order its own format names (month first where both fit).
enum class TDayMonthOrder : unsigned char { AsWritten, DayFirst, MonthFirst };

// What the sample values of a date column settled beyond its format, so that every value of the
// column is read one way.
struct TDateColumnRule {
  // Bare numbers are Excel serial dates: every sampled value was a number in the serial range.
  bool serials = false;
  TDayMonthOrder order = TDayMonthOrder::AsWritten;
  // The destination keeps a zone offset (datetimeoffset). Into other types a value keeps its
  // offset only where dropping it changes nothing (+00:00, Z, UTC); else its row fails.
  bool keepsOffset = false;
};

// What the sample values of one column show: the format of the last value that tells one
// ("CANNOT DETECT" when none does) and the column's rule.
struct TDateColumnSample {
  std::string format;
  TDateColumnRule rule;
};

struct TParsedDateTime {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class TDateFormatParser : public TObject {
 public:
  TDateFormatParser();
  // Uses the given locale facts instead of the process locale.
  explicit TDateFormatParser(const LocaleFacts& locale);

  virtual void RegisterNativeFormats() {}
  virtual void RewriteNative() {}
  virtual void PostProcess() {}
  virtual std::string DisplayForm(std::string_view format) const { return std::string(format); }
  // The display form of the detected format, or DefaultFormat when none is detected.
  virtual std::string DetectForDB(std::string_view value);
  virtual std::string DbFormatText(std::string_view format, TFieldType) const { return std::string(format); }

  void Reset();
  // The first format in list order whose pattern matches, or "Cannot Detect"; the Excel serial
  // forms only when `serials` allows them.
  std::string Detect(std::string_view value, bool serials = true);
  std::string DefaultFormat() const;
  // The sampled values of a column: an Excel serial form only when every value is a serial; the
  // order of day and month from every value that tells it (a first field over 12 means day
  // first, a second field over 12 month first), else the locale's order.
  TDateColumnSample SampleColumn(const std::vector<std::vector<std::string>>& rows, size_t column);
  // The format of the last non-empty sample value of the column, as a display form (default when none).
  std::string DetectColumnFormat(const std::vector<std::vector<std::string>>& rows, size_t column);
  // As DetectColumnFormat, but the raw format, "CANNOT DETECT" when no value decides.
  std::string DetectColumnFormatRaw(const std::vector<std::vector<std::string>>& rows, size_t column);
  // The value rewritten for the destination under the configured format (a display form,
  // a format, or "Detect Per Record") and the column's rule. A format is applied only to a value
  // written in it; a value that contradicts the column's day/month order, or whose zone offset
  // the destination cannot keep, raises with a plain message.
  // The result stays valid until the parser's next call.
  const std::string& FormatForDB(std::string_view value, std::string_view configuredFormat, const TDateColumnRule& rule);
  // As above for a column nothing was sampled of: serials allowed, each value in its own order,
  // no offset kept.
  const std::string& FormatForDB(std::string_view value, std::string_view configuredFormat);
  // The order the locale writes day and month in.
  TDayMonthOrder LocaleOrder() const { return localeDayFirst_ ? TDayMonthOrder::DayFirst : TDayMonthOrder::MonthFirst; }
  TParsedDateTime ParseToDateTime(std::string_view value, std::string_view format) const;

  const std::vector<std::string>& FormatChoices() const { return formatChoices_; }
  // The format a configured text stands for: the format of that display form, else the text.
  std::string FormatOfDisplay(std::string_view display) const;

 protected:
  void Build();
  bool IsNative(const std::string& format) const { return nativeFormats_.count(format) != 0; }

  TDateLocaleTranslator Translator;
  bool localeDayFirst_ = false;
  std::set<std::string> nativeFormats_;
  std::set<std::string> MonthCache;
  std::set<std::string> AmPmCache;
  std::string Format;
  std::string Current;
  std::string upperValue_;
  std::string rewritten_;  // RewriteDayMonth's buffer, swapped with Current

 private:
  std::vector<std::pair<std::string, std::string>> displayFormats_;  // display form -> format
  std::vector<std::string> formatChoices_;
  bool built_ = false;
  // What a configured format stands for, looked up once: FormatForDB runs for every date value.
  struct ResolvedFormat {
    std::string configured;
    std::string format;
    const TDateFormatEntry* entry = nullptr;  // its pattern, when it has one
    bool native = false;
    bool excel = false;
    bool perRecord = false;
    int dayFirst = -1;  // a format that fixes the day/month order: 1 day first, 0 month first
  };
  std::vector<ResolvedFormat> resolved_;
  const ResolvedFormat& Resolve(std::string_view configuredFormat);
  // Rewrites Current, written day and month first or the other way round, as year-month-day;
  // false when the value is no such text. `dayFirst` -1: the order Format names.
  bool RewriteDayMonth(std::string_view value, int dayFirst);
  // A zone offset at the end of Current: kept (written +hh:mm) where the destination holds one,
  // dropped where that changes nothing, else raised.
  void ApplyZoneOffset(std::string_view value, bool keep);
};

// Whether a format writes day and month as numbers first, in either order ("dd/mm/yyyy",
// "mm-dd-yy hh24:mi").
bool IsDayMonthFormat(std::string_view format);

// Excel serial numbers: days since 1899-12-30 as "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" or "hh:nn:ss".
std::string ExcelSerialToText(std::string_view value);

}  // namespace quarrow
