// What format detection and value conversion cost per value, on a mix like a real date or
// number column: mostly ISO and US/European dates, some with times and fractions, some Excel
// serials, a few that match nothing; numbers plain, with grouping, hex and booleans.
// Usage: parser_bench [google benchmark options]
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/UMsSqlDateFormatParser.h"
#include "engine/UNumberFormatParser.h"

namespace {

using namespace quarrow;

const std::vector<std::string> kDates = {
    "2021-03-14 09:26:53", "2021-03-14", "03/14/2021", "14/03/2021", "14.03.2021", "2021-03-14T09:26:53.589Z",
    "Mar 14 2021  9:26AM", "14 Mar 2021", "20210314", "2021-03-14 09:26:53.5890000", "44269", "44269.39",
    "09:26:53", "3/4/2021", "Sun, 14 Mar 2021 09:26:53 GMT", "not a date"};

const std::vector<std::string> kNumbers = {"12345", "-17.25", "1,234.56", "0x1F4", "true", "$19.99",
                                           "NumberLong(42)", "3.14159", "1e10", "0"};

void BM_Detect(benchmark::State& state) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.Detect(kDates[i]));
    if (++i == kDates.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Detect);

void BM_FormatForDBDetectPerRecord(benchmark::State& state) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.FormatForDB(kDates[i], "Detect Per Record"));
    if (++i == kDates.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatForDBDetectPerRecord);

// A column whose format was settled once, as in a saved session.
void BM_FormatForDBFixedFormat(benchmark::State& state) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  const std::vector<std::string> values = {"14/03/2021", "1/2/2020", "31/12/1999", "05/06/2007"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.FormatForDB(values[i], "dd/mm/yyyy", TDateColumnRule{}));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatForDBFixedFormat);

void BM_NumberConvert(benchmark::State& state) {
  TNumberFormatParser parser;
  std::string out;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.Read(kNumbers[i], TDecimalMark::Point, true, out));
    if (++i == kNumbers.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberConvert);

}  // namespace

BENCHMARK_MAIN();
