#include <gtest/gtest.h>

#include "engine/UNumberFormatParser.h"

namespace quarrow {
namespace {

// The same texts read under the two decimal-separator conventions of the locale.
TEST(NumberFormatParser, ConventionsUnderEitherDecimalSeparator) {
  struct Case {
    const char* separator;
    const char* text;
    TNumberFormat format;
    const char* db;
    const char* sql;
  } cases[] = {
      {".", "9,876,543.21", TNumberFormat::nfNormal, "9876543.21", "9876543.21"},
      {".", "1,234", TNumberFormat::nfNormal, "1234", "1234"},
      {".", "1,250,000", TNumberFormat::nfNormal, "1250000", "1250000"},
      {".", "1,5", TNumberFormat::nfNethedland, "1.5", "1.5"},
      {".", "0,250", TNumberFormat::nfNethedland, "0.250", "0.250"},
      {".", "123-", TNumberFormat::nfNethedland, "-123", "-123"},
      {".", "1.234,5", TNumberFormat::nfNethedland, "1234.5", "1234.5"},
      {".", "-12345,67", TNumberFormat::nfNethedland, "-12345.67", "-12345.67"},
      {".", "$1,234", TNumberFormat::nfDollar, "1,234", "1,234"},
      {".", "US$12.5", TNumberFormat::nfDollar, "12.5", "12.5"},
      {".", "FF", TNumberFormat::nfHex, "255", "255"},
      {".", "ff", TNumberFormat::nfNormal, "ff", "ff"},
      {".", "FFFFFFFFFFFFFFFF", TNumberFormat::nfHex, "-1", "-1"},
      {".", "NumberLong(42)", TNumberFormat::nfNumberLong, "42", "42"},
      {".", "NumberInt(7)", TNumberFormat::nfNumberInt, "7", "7"},
      {".", "yes", TNumberFormat::nfBoolean, "1", "1"},
      {".", "Y", TNumberFormat::nfBoolean, "1", "1"},
      {".", "\xE6\x98\xAF", TNumberFormat::nfBoolean, "1", "1"},
      {".", "no", TNumberFormat::nfBoolean, "0", "0"},
      {".", "\xE5\x90\xA6", TNumberFormat::nfBoolean, "0", "0"},
      {".", "false", TNumberFormat::nfBoolean, "0", "0"},
      {".", "'12.5'", TNumberFormat::nfNormal, "12.5", "12.5"},
      {".", "\"7\"", TNumberFormat::nfNormal, "7", "7"},
      {".", "-12.50", TNumberFormat::nfNormal, "-12.50", "-12.50"},
      {".", "9007199254740993", TNumberFormat::nfNormal, "9007199254740993", "9007199254740993"},
      {",", "1.5", TNumberFormat::nfNormal, "1,5", "1.5"},
      {",", "-12.50", TNumberFormat::nfNormal, "-12,50", "-12.50"},
      {",", "-42", TNumberFormat::nfNormal, "-42", "-42"},
      {",", "1,5", TNumberFormat::nfNethedland, "1,5", "1.5"},
      {",", "1,250", TNumberFormat::nfNethedland, "1,250", "1.250"},
      {",", "-12345,67", TNumberFormat::nfNethedland, "-12345,67", "-12345.67"},
  };
  for (const auto& c : cases) {
    TNumberFormatParser parser(c.separator);
    EXPECT_EQ(parser.DetectFormat(c.text), c.format) << c.text << " under " << c.separator;
    EXPECT_EQ(parser.Convert(c.text, c.format, "DB"), c.db) << c.text << " under " << c.separator;
    EXPECT_EQ(parser.Convert(c.text, c.format, "SQL"), c.sql) << c.text << " under " << c.separator;
  }
  EXPECT_EQ(NumberFormatName(TNumberFormat::nfNethedland), "nfNethedland");
}

TEST(NumberFormatParser, BadHexRaises) {
  TNumberFormatParser parser(".");
  EXPECT_THROW(parser.ToDB("FFFFFFFFFFFFFFFFF", TNumberFormat::nfHex), std::runtime_error);
}

}  // namespace
}  // namespace quarrow
