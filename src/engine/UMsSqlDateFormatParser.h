#pragma once
#include "engine/UDateFormatParser.h"

namespace quarrow {

// SQL Server: rewrites the formats it cannot read into year-month-day forms, turns month names
// and local designators into what it reads, and strips zones, ISODate wrappers and weekdays.
class TMsSqlDateFormatParser : public TDateFormatParser {
 public:
  TMsSqlDateFormatParser();
  explicit TMsSqlDateFormatParser(const LocaleFacts& locale);

  void RegisterNativeFormats() override;
  void RewriteNative() override;
  void PostProcess() override;
  // "hh24" shown as "hh", fraction digits "f" as "n".
  std::string DisplayForm(std::string_view format) const override;
};

}  // namespace quarrow
