// Fuzzing the date and number parsers. Built with -fsanitize=fuzzer this is a libFuzzer target;
// otherwise a self-contained driver that mutates realistic seed values for a fixed time:
//   quarrow-parser-fuzz [--seconds N] [--seed S] [--input-limit SECONDS]  (see support/FuzzDriver.h)
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UMsSqlDateFormatParser.h"
#include "engine/UNumberFormatParser.h"
#include "platform/LocaleInfo.h"
#include "support/FuzzDriver.h"

namespace {

using namespace quarrow;

LocaleFacts GermanLocale() {
  LocaleFacts facts;
  facts.decimalSeparator = ",";
  facts.amDesignator = "vorm.";
  facts.pmDesignator = "nachm.";
  facts.shortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  return facts;
}

struct Parsers {
  TMsSqlDateFormatParser english{LocaleFacts{}};
  TMsSqlDateFormatParser german{GermanLocale()};
  TNumberFormatParser numbers;
};

Parsers& Shared() {
  static Parsers parsers;
  return parsers;
}

// Errors are a valid outcome for bad input; only crashes, hangs and leaks are faults.
template <typename F>
void Tolerating(F&& work) {
  try {
    work();
  } catch (const std::exception&) {
  }
}

void ParseDate(TDateFormatParser& parser, std::string_view value, std::string_view configured) {
  Tolerating([&] { parser.Detect(value); });
  Tolerating([&] { parser.FormatForDB(value, configured); });
  for (TDayMonthOrder order : {TDayMonthOrder::DayFirst, TDayMonthOrder::MonthFirst}) {
    Tolerating([&] { parser.FormatForDB(value, configured, {false, order, true}); });
  }
  Tolerating([&] { parser.SampleColumn({{std::string(value)}, {"2020-01-15"}}, 0); });
  Tolerating([&] { parser.FormatForDB(value, "Detect Per Record"); });
  Tolerating([&] {
    std::string format = parser.Detect(value);
    parser.ParseToDateTime(value, format);
  });
}

void ParseNumber(const TNumberFormatParser& parser, std::string_view value) {
  std::string out;
  Tolerating([&] { TNumberFormatParser::MarkOf(value); });
  for (TDecimalMark mark : {TDecimalMark::Open, TDecimalMark::Point, TDecimalMark::Comma}) {
    for (bool plain : {false, true}) Tolerating([&] { parser.Read(value, mark, plain, out); });
  }
}

// The first byte picks the configured format, the rest is the value.
void RunOne(const uint8_t* data, size_t size) {
  Parsers& parsers = Shared();
  std::string_view value(reinterpret_cast<const char*>(data), size);
  std::string_view configured = "auto detect";
  if (size > 0) {
    const auto& choices = parsers.english.FormatChoices();
    if (!choices.empty()) configured = choices[data[0] % choices.size()];
    value.remove_prefix(1);
  }
  ParseDate(parsers.english, value, configured);
  ParseDate(parsers.german, value, configured);
  ParseNumber(parsers.numbers, value);
}

const std::vector<std::string>& SeedValues() {
  static const std::vector<std::string> seeds = {
      "2020-01-15 13:45:30", "01/02/2020", "13/02/2020", "5/1/2020", "Jan 15 2020 1:45PM",
      "15 Mär 2020", "2020-01-15T13:45:30.123Z", "2020-01-15 13:45:30.1234567 +01:00",
      "Wed, 15 Jan 2020 13:45:30 GMT", "Wed Jan 15 2020 13:45:30 GMT+0100 (CET)",
      "ISODate(\"2020-01-15T13:45:30Z\")", "20200115134530", "200115", "43831", "43831.5", "0.5",
      "13:45:30:123", "1:45:30 PM", "2020:01:15 13:45:30", "15.01.2020.", "1,5", "1.234,56", "-0,5",
      "0x1F", "0xFFFFFFFFFFFFFFFF", "$1,234.50", "NumberInt(42)", "NumberLong(\"9007199254740993\")",
      "true", "False", "是", "否", "1e308", "1e-07", "(12.50)", "123-", "1,250,000.5", "1.250.000,5", "-", "", "\"2020-01-15\"", "'15/01/2020'"};
  return seeds;
}

std::string Mutate(std::mt19937_64& random, std::string input) {
  int mutations = static_cast<int>(random() % 6);
  for (int m = 0; m < mutations; ++m) {
    size_t at = input.empty() ? 0 : random() % input.size();
    switch (random() % 7) {
      case 0: if (!input.empty()) input[at] = static_cast<char>(random()); break;
      case 1: input.insert(at, 1, static_cast<char>(0x80 | (random() & 0x7F))); break;  // stray continuation
      case 2: input.insert(at, "\xC3"); break;                                          // cut sequence
      case 3: if (!input.empty()) input.erase(at, 1 + random() % 4); break;
      case 4: input.insert(at, input.substr(at, random() % 16)); break;
      case 5: input.insert(at, 1, "0123456789/-.:, TZAPM"[random() % 21]); break;
      default: input.insert(at, "\xF4\x90\x80\x80"); break;  // beyond U+10FFFF
    }
  }
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOne(data, size);
  return 0;
}

#ifndef QUARROW_LIBFUZZER
int main(int argc, char** argv) {
  return quarrow::test::RunTimedFuzz(
      "parser fuzz", argc, argv,
      [](std::mt19937_64& random) {
        const auto& seeds = SeedValues();
        std::string input(1, static_cast<char>(random()));
        input += Mutate(random, seeds[random() % seeds.size()]);
        // Now and then a value of a megabyte: repeated text, or a valid prefix with a long tail.
        if (random() % 200 == 0) {
          std::string piece = input.size() > 1 ? input.substr(1) : std::string("9");
          if (random() & 1) {
            while (input.size() < (1u << 20)) input += piece;
          } else {
            input.append((1u << 20), random() & 1 ? '9' : static_cast<char>(0xFF));
          }
        }
        return input;
      },
      RunOne);
}
#endif
