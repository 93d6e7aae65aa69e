#include <gtest/gtest.h>

#include "engine/UNumberFormatParser.h"

namespace quarrow {
namespace {

using Result = TNumberFormatParser::TReadResult;
constexpr auto kOpen = TDecimalMark::Open;
constexpr auto kPoint = TDecimalMark::Point;
constexpr auto kComma = TDecimalMark::Comma;

// Each text read under its column's decimal mark: one reading or none, never another number.
TEST(NumberFormatParser, ReadsEachTextUnderItsColumnsMark) {
  struct Case {
    const char* text;
    TDecimalMark mark;
    bool plain;  // exponents worked into the digits
    Result result;
    const char* number;
  } cases[] = {
      {"9,876,543.21", kOpen, true, Result::Number, "9876543.21"},
      {"1,234", kOpen, true, Result::Number, "1234"},
      {"1,250,000", kPoint, true, Result::Number, "1250000"},
      {"1,5", kOpen, true, Result::OtherMark, ""},
      {"1,5", kPoint, true, Result::OtherMark, ""},
      {"1,5", kComma, true, Result::Number, "1.5"},
      {"12,50", kComma, true, Result::Number, "12.50"},
      {"2.75", kComma, true, Result::OtherMark, ""},
      {"0,250", kComma, true, Result::Number, "0.250"},
      {"0,250", kPoint, true, Result::OtherMark, ""},
      {"1.250", kPoint, true, Result::Number, "1.250"},
      {"1.250", kComma, true, Result::Number, "1250"},
      {"1.234,5", kComma, true, Result::Number, "1234.5"},
      {"1.234,5", kPoint, true, Result::OtherMark, ""},
      {"-12345,67", kComma, true, Result::Number, "-12345.67"},
      {"123-", kOpen, true, Result::Number, "-123"},
      {"(12.50)", kPoint, true, Result::Number, "-12.50"},
      {"(1.234,50)", kComma, true, Result::Number, "-1234.50"},
      {"-12.50", kPoint, true, Result::Number, "-12.50"},
      {"+7", kOpen, true, Result::Number, "7"},
      {"$1,234", kPoint, true, Result::Number, "1234"},
      {"US$12.5", kOpen, true, Result::Number, "12.5"},
      {"-$5", kOpen, true, Result::Number, "-5"},
      {"0x1F", kOpen, true, Result::Number, "31"},
      {"0xFFFFFFFFFFFFFFFF", kOpen, true, Result::Number, "-1"},
      {"FF", kOpen, true, Result::NotANumber, ""},
      {"1E5", kOpen, true, Result::Number, "100000"},
      {"1E5", kOpen, false, Result::Number, "1e5"},
      {"1e-07", kOpen, true, Result::Number, "0.0000001"},
      {"1e-07", kOpen, false, Result::Number, "1e-07"},
      {"1e+21", kPoint, true, Result::Number, "1000000000000000000000"},
      {"2.5E-3", kPoint, true, Result::Number, "0.0025"},
      {"-1.5e38", kPoint, false, Result::Number, "-1.5e38"},
      {"1,5e3", kComma, true, Result::Number, "1500"},
      {"1e999", kPoint, true, Result::Number, "1e999"},  // no decimal type holds it: left for the server to refuse
      {".5", kPoint, true, Result::Number, "0.5"},
      {"007", kOpen, true, Result::Number, "7"},
      {"9007199254740993", kOpen, true, Result::Number, "9007199254740993"},
      {"NumberLong(42)", kOpen, true, Result::Number, "42"},
      {"NumberInt(7)", kOpen, true, Result::Number, "7"},
      {"'12.5'", kPoint, true, Result::Number, "12.5"},
      {"\"7\"", kOpen, true, Result::Number, "7"},
      {"yes", kOpen, true, Result::Number, "1"},
      {"Off", kOpen, true, Result::Number, "0"},
      {"\xE6\x98\xAF", kOpen, true, Result::Number, "1"},
      {"8 pcs", kOpen, true, Result::NotANumber, ""},
      {"1.2.3", kPoint, true, Result::NotANumber, ""},
      {"1,2", kComma, true, Result::Number, "1.2"},
      {"1,23,456", kPoint, true, Result::NotANumber, ""},
      {"", kOpen, true, Result::NotANumber, ""},
  };
  TNumberFormatParser parser;
  std::string out;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as " + std::string(DecimalMarkName(c.mark)));
    EXPECT_EQ(parser.Read(c.text, c.mark, c.plain, out), c.result);
    if (c.result == Result::Number) {
      EXPECT_EQ(out, c.number);
    }
  }
  EXPECT_THROW(parser.Read("0xFFFFFFFFFFFFFFFFF", kOpen, true, out), std::runtime_error);
}

// A text shows a decimal mark only when one reading fits it; a column takes the mark most of its
// values show.
TEST(NumberFormatParser, DecidesTheDecimalMarkFromAllValues) {
  struct Case {
    const char* text;
    TDecimalMark mark;
  } cases[] = {
      {"1,5", kComma},       {"0,250", kComma},     {"1250,000", kComma}, {"1.234,5", kComma}, {"1.234.567", kComma},
      {"(1,50)", kComma},    {"2.75", kPoint},      {"0.250", kPoint},    {"1,250,000", kPoint},
      {"9,876,543.21", kPoint}, {"$1,234.5", kPoint}, {"1,250", kOpen},   {"1.250", kOpen},    {"12", kOpen},
      {"1e-07", kOpen},      {"0x1F", kOpen},       {"yes", kOpen},
  };
  for (const auto& c : cases) EXPECT_EQ(TNumberFormatParser::MarkOf(c.text), c.mark) << c.text;

  struct Column {
    std::vector<std::string_view> values;
    TDecimalMark mark;
  } columns[] = {
      {{"1,5", "2.75"}, kOpen},           // as many each way: the default, and the other kind fails
      {{"2.75", "1,5", "12,50"}, kComma},  // not decided by the first value
      {{"1E5", "100"}, kOpen},
      {{"1,250", "2.5"}, kPoint},
      {{}, kOpen},
  };
  for (const auto& c : columns) EXPECT_EQ(TNumberFormatParser::ColumnMark(c.values), c.mark) << c.values.size();
}

}  // namespace
}  // namespace quarrow
