#pragma once
// Recognises the format of date, time and timestamp texts among the known formats, picks a format
// per column from sample rows, and rewrites values into a text the destination parses itself.
// One parser per destination kind; this base does no rewriting of its own.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/UObject.h"
#include "db/UFieldTypes.h"
#include "platform/LocaleInfo.h"

namespace quarrow {

struct TDateFormatEntry;

inline constexpr std::string_view kCannotDetect = "Cannot Detect";
inline constexpr std::string_view kAutoDetect = "Auto Detect";

// Local month names and AM/PM designators, and their English forms.
class TDateLocaleTranslator {
 public:
  explicit TDateLocaleTranslator(const LocaleFacts& locale = CurrentLocale());
  std::string AmDesignator;
  std::string PmDesignator;
  std::array<std::string, 12> LocalMonths;
  static const std::array<std::string, 12>& EnglishMonths();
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
  // The first format in list order whose pattern matches, or "Cannot Detect".
  std::string Detect(std::string_view value);
  std::string DefaultFormat() const;
  // The format of the last non-empty sample value of the column, as a display form (default when none).
  std::string DetectColumnFormat(const std::vector<std::vector<std::string>>& rows, size_t column);
  // As DetectColumnFormat, but the raw format, "CANNOT DETECT" when no value decides.
  std::string DetectColumnFormatRaw(const std::vector<std::vector<std::string>>& rows, size_t column);
  // The value rewritten for the destination under the configured format (a display form,
  // a format, or "Detect Per Record").
  std::string FormatForDB(std::string_view value, std::string_view configuredFormat);
  TParsedDateTime ParseToDateTime(std::string_view value, std::string_view format) const;

  const std::vector<std::string>& FormatChoices() const { return formatChoices_; }
  // The format a configured text stands for: the format of that display form, else the text.
  std::string FormatOfDisplay(std::string_view display) const;

 protected:
  void Build();
  bool IsNative(const std::string& format) const { return nativeFormats_.count(format) != 0; }

  TDateLocaleTranslator Translator;
  std::set<std::string> nativeFormats_;
  std::set<std::string> MonthCache;
  std::set<std::string> AmPmCache;
  std::string Format;
  std::string Current;
  std::string upperValue_;

 private:
  std::vector<std::pair<std::string, std::string>> displayFormats_;  // display form -> format
  std::vector<std::string> formatChoices_;
  bool built_ = false;
  // What a configured format stands for, looked up once: FormatForDB runs for every date value.
  struct ResolvedFormat {
    std::string configured;
    std::string format;
    const TDateFormatEntry* entry = nullptr;  // its pattern, when it has one and is no Excel form
    bool native = false;
  };
  std::vector<ResolvedFormat> resolved_;
  const ResolvedFormat& Resolve(std::string_view configuredFormat);
};

// Excel serial numbers: days since 1899-12-30 as "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" or "hh:nn:ss".
std::string ExcelSerialToText(std::string_view value);

}  // namespace quarrow
