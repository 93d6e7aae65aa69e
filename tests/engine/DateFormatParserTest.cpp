#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDateFormatDetector.h"
#include "engine/UMsSqlDateFormatParser.h"
#include "platform/TextUtil.h"

namespace quarrow {
namespace {

using TSampleRowsForTest = std::vector<std::vector<std::string>>;

TEST(DateFormatDetector, HoldsTheFormatsInTheirOrder) {
  const auto& formats = DateFormatList();
  ASSERT_EQ(formats.size(), 87u);
  EXPECT_EQ(formats.front(), "mon dd yyyy hh:miAM");
  EXPECT_EQ(formats[39], "yyyy-mm-dd");
  EXPECT_EQ(formats.back(), "Excel DateTime");
  const auto& detector = TDateFormatDetector::Instance();
  EXPECT_EQ(detector.Find("yyyymmdd")->pattern, "^(19|20)(\\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$");
  EXPECT_EQ(detector.Find("mm/dd/yyyy")->pattern, "^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\\d{4})$");
  EXPECT_EQ(detector.Find("yymmdd")->pattern, "^(\\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$");
  EXPECT_EQ(detector.Find("yyyy-mm")->pattern, "^(\\d{4})-(1[0-2]|0[0-9])$");
  EXPECT_EQ(detector.Find("ISODate")->pattern, "^ISODATE");
}

TEST(DateFormatParser, DetectsTheFirstMatchingFormat) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  struct Case {
    const char* value;
    const char* format;
  } cases[] = {
      {"2020-01-15 10:30:00", "yyyy-mm-dd hh24:mi:ss"},
      {"01/02/2020", "mm/dd/yyyy"},
      {"13/02/2020", "dd/mm/yyyy"},
      {"15.01.2020", "dd.mm.yyyy"},
      {"200115", "yymmdd"},
      {"20200115", "yyyymmdd"},
      {"43831", "Excel Date"},
      {"0.5", "Excel Time"},
      {"43831.25", "Excel DateTime"},
      {"15 Jan 2020", "dd mon yyyy"},
      {"Jan 15, 2020", "mon dd, yyyy"},
      {" \"2020-01-15\" ", "yyyy-mm-dd"},
      {"'2020-01-15'", "yyyy-mm-dd"},
      {"2020-01-15T10:30:00.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
      {"2020-01-15T10:30:00+02:00", "yyyy-mm-ddThh24:mi:ssTZR"},
      {"ISODate(\"2020-01-15T10:30:00Z\")", "ISODate"},
      {"Wed, 15 Jan 2020", "dy, dd mon yyyy"},
      {"10:30:00", "hh24:mi:ss"},
      {"yesterday", "Cannot Detect"},
      {"", "Cannot Detect"},
  };
  for (const auto& c : cases) EXPECT_EQ(parser.Detect(c.value), c.format) << c.value;
}

TEST(DateFormatParser, RewritesValuesForSqlServer) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  struct Case {
    const char* value;
    const char* configured;
    const char* expected;
  } cases[] = {
      {"2020-01-15 10:30:00", "Detect Per Record", "2020-01-15 10:30:00"},
      {"15.01.2020", "dd.mm.yyyy", "2020-01-15"},
      {"15/01/2020", "Detect Per Record", "2020-01-15"},
      {"5/1/2020", "dd/mm/yyyy", "2020-01-05"},
      {"15-01-2020", "dd-mm-yyyy", "2020-01-15"},
      {"15.01.2020.", "dd.mm.yyyy.", "2020-01-15"},
      {"20.01.15", "yy.mm.dd", "01-15-2020"},
      {"15/01/20", "dd/mm/yy", "2020-01-15"},
      {"01/15/20", "mm/dd/yy", "2020-01-15"},
      {"43831", "Detect Per Record", "2020-01-01"},
      {"0.5", "Detect Per Record", "12:00:00"},
      {"43831.75", "Detect Per Record", "2020-01-01 18:00:00"},
      {"15 Jan 2020", "Detect Per Record", "2020-1-15"},
      {"15 Jan 20", "dd mon yy", "2020-1-15"},
      {"15-Jan-20", "dd-mon-yy", "2020-1-15"},
      {"202001", "yyyymm", "2020-01-01"},
      {"2020-01", "yyyy-mm", "2020-01-01"},
      {"2020:01:15", "yyyy:mm:dd", "2020-01-15"},
      {"2020:01:15 10:20:30", "yyyy:mm:dd hh24:mi:ss", "2020-01-15 10:20:30"},
      {"20200115102030", "yyyymmddhh24miss", "2020-01-15 10:20:30"},
      {"2020_01_15_10:20:30", "yyyy_mm_dd_hh24:mi:ss", "2020-01-15 10:20:30"},
      {"2020_01_15 10_20_30", "yyyy_mm_dd hh24_mi_ss", "2020-01-15 10:20:30"},
      {"2020 01 15 10:20:30", "yyyy mm dd hh24:mi:ss", "2020-01-15 10:20:30"},
      {"01.15.2020 10.20.30", "mm.dd.yyyy hh24.mi.ss", "2020-01-15 10:20:30"},
      {"15.01.2020 10:20:30", "dd.mm.yyyy hh24:mi:ss", "2020-01-15 10:20:30"},
      {"15/01/2020 10.20", "dd/mm/yyyy hh24.mi", "2020-01-15 10:20"},
      {"12/01/2020 10:20:30", "dd/mm/yyyy hh24:mi:ss", "2020-01-12 10:20:30"},
      {"12/01/2020 10:20", "dd/mm/yyyy hh24:mi", "2020-01-12 10:20"},
      {"15-01-20 10:20", "dd-mm-yy hh24:mi", "2020-01-15 10:20"},
      {"2020-01-15-10.20.30.123456", "yyyy-mm-dd-hh24.mi.ss.ffffff", "2020-01-15 10:20:30.123456"},
      {"2020/01/15 PM 10:20:30", "yyyy/mm/dd AM hh:mi:ss", "2020/01/15 10:20:30 PM"},
      {"01/15/20 10:20 PM", "mm/dd/yy hh:mi AM", "2020-01-15 10:20 PM"},
      {"15 Jan 2020 10:20:30:123", "dd mon yyyy hh24:mi:ss:fff", "2020-1-15 10:20:30:123"},
      // Month-first texts are reordered too, so the server never sees "1 15, 2020".
      {"Jan 15, 2020", "Detect Per Record", "2020-1-15"},
      {"Mar 16, 21", "mon dd, yy", "2021-3-16"},
      {"Jan 15 2020 10:20AM", "mon dd yyyy hh:miAM", "2020-1-15 10:20am"},
      {"Jan 15 2020 10:20:30:123PM", "mon dd yyyy hh:mi:ss:fffAM", "2020-1-15 10:20:30:123pm"},
      {"2020-01-15 10:20:30 UTC", "Detect Per Record", "2020-01-15 10:20:30"},
      {"ISODate(\"2020-01-15T10:30:00.000Z\")", "Detect Per Record", "2020-01-15T10:30:00.000"},
      {"Wed, 15 Jan 2020", "Detect Per Record", "2020-1-15"},
      {"", "Detect Per Record", ""},
      {"not a date", "dd/mm/yyyy", "not a date"},
      // A value written otherwise than the column's settled format is read as what it is.
      {"25/01/2020 10:20:30", "yyyy-mm-dd hh24:mi:ss", "2020-01-25 10:20:30"},
      {"2020-01-15", "dd/mm/yyyy", "2020-01-15"},
      {"2020-01-15 10:20:30.123", "yyyy-mm-dd hh:mi:ss.nnn", "2020-01-15 10:20:30.123"},
  };
  for (const auto& c : cases) EXPECT_EQ(parser.FormatForDB(c.value, c.configured), c.expected) << c.value;
}

// A zone offset stays where the column keeps one (datetimeoffset); elsewhere it goes only when
// dropping it changes nothing, and any other offset fails the value.
TEST(DateFormatParser, ZoneOffsetsAreKeptOrDroppedOnlyWhereExact) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  struct Case {
    const char* value;
    const char* kept;     // into a column that keeps offsets
    const char* dropped;  // into any other date column; nullptr: the value fails
  } cases[] = {
      {"2020-01-05 10:30+02:00", "2020-01-05 10:30 +02:00", nullptr},
      {"2020-01-15 10:20:30.1234567 +02:00", "2020-01-15 10:20:30.1234567 +02:00", nullptr},
      {"2020-01-15T10:30:00+02:00", "2020-01-15T10:30:00+02:00", nullptr},
      {"2020-01-15T10:30:00-0530", "2020-01-15T10:30:00-05:30", nullptr},
      {"2020-01-15T10:30:00Z", "2020-01-15T10:30:00+00:00", "2020-01-15T10:30:00"},
      {"2020-01-15 10:30:00 +00:00", "2020-01-15 10:30:00 +00:00", "2020-01-15 10:30:00"},
      {"2020-01-15 10:20:30 UTC", "2020-01-15 10:20:30", "2020-01-15 10:20:30"},
      {"ISODate(\"2020-01-15T10:30:00.000Z\")", "2020-01-15T10:30:00.000+00:00", "2020-01-15T10:30:00.000"},
      // The weekday formats and the zone before the year come out as year-month-day.
      {"Wed Jan 15 2020 10:20:30 GMT+0200", "2020-1-15 10:20:30 +02:00", nullptr},
      {"Wed, 15 Jan 2020 10:20:30 +0200", "2020-1-15 10:20:30 +02:00", nullptr},
      {"Wed Jan 15 10:20:30 +0200 2020", "2020-1-15 10:20:30 +02:00", nullptr},
      {"10:30:00-05:00", "10:30:00 -05:00", nullptr},
      {"2020-01-15", "2020-01-15", "2020-01-15"},  // a date, not a time with an offset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parser.FormatForDB(c.value, "Detect Per Record", {false, TDayMonthOrder::AsWritten, true}), c.kept);
    const TDateColumnRule plain{false, TDayMonthOrder::AsWritten, false};
    if (c.dropped == nullptr) {
      EXPECT_THROW(parser.FormatForDB(c.value, "Detect Per Record", plain), std::runtime_error);
    } else {
      EXPECT_EQ(parser.FormatForDB(c.value, "Detect Per Record", plain), c.dropped);
    }
  }
}

// A column's samples settle its format, whether bare numbers are Excel serials, and the order of
// day and month: from every sampled value, not the first or the last alone.
TEST(DateFormatParser, SamplesSettleAColumnsFormatSerialsAndOrder) {
  LocaleFacts dayFirstLocale;
  dayFirstLocale.dayFirst = true;
  TMsSqlDateFormatParser monthFirst{LocaleFacts{}}, dayFirst{dayFirstLocale};
  constexpr auto kDay = TDayMonthOrder::DayFirst;
  constexpr auto kMonth = TDayMonthOrder::MonthFirst;
  struct Case {
    std::vector<std::string> values;
    bool dayFirstLocale;
    const char* format;
    bool serials;
    TDayMonthOrder order;
  } cases[] = {
      {{"2020", "2021-03-01", "2021-03-02"}, false, "yyyy-mm-dd", false, kMonth},
      {{"2021-03-01", "43831"}, false, "yyyy-mm-dd", false, kMonth},
      {{"43831", "43832.5"}, false, "Excel DateTime", true, kMonth},
      {{"43831", "", "N/A", "2020"}, false, "Excel Date", true, kMonth},
      {{"03/04/2020", "25/12/2020"}, false, "dd/mm/yyyy", false, kDay},
      {{"25/12/2020", "03/04/2020"}, false, "dd/mm/yyyy", false, kDay},
      {{"12/25/2020", "03/04/2020"}, false, "mm/dd/yyyy", false, kMonth},
      {{"03/04/2020"}, false, "mm/dd/yyyy", false, kMonth},
      {{"03/04/2020"}, true, "dd/mm/yyyy", false, kDay},
      {{"12/01/2020 10:20:30", "13/01/2020 10:20:30"}, false, "dd/mm/yyyy hh24:mi:ss", false, kDay},
      {{"01/25/2020 10:20:30"}, true, "CANNOT DETECT", false, kMonth},
      {{"", "N/A"}, false, "CANNOT DETECT", false, kMonth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(JoinStrings(c.values, " | "));
    TSampleRowsForTest rows;
    for (const auto& v : c.values) rows.push_back({"x", v});
    TDateColumnSample sample = (c.dayFirstLocale ? dayFirst : monthFirst).SampleColumn(rows, 1);
    EXPECT_EQ(sample.format, c.format);
    EXPECT_EQ(sample.rule.serials, c.serials);
    EXPECT_EQ(sample.rule.order, c.order);
  }
}

// Every value of a column is read one way: a format only where the value is written in it, the
// column's order of day and month, serials only in a column of serials.
TEST(DateFormatParser, ReadsEveryValueOfAColumnOneWay) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  const TDateColumnRule dayFirst{false, TDayMonthOrder::DayFirst, false};
  const TDateColumnRule monthFirst{false, TDayMonthOrder::MonthFirst, false};
  const TDateColumnRule serials{true, TDayMonthOrder::MonthFirst, false};
  struct Case {
    const char* value;
    const char* configured;
    TDateColumnRule rule;
    const char* expected;  // nullptr: the value fails
  } cases[] = {
      {"03/04/2020", "dd/mm/yyyy", dayFirst, "2020-04-03"},
      {"03/04/2020", "Detect Per Record", dayFirst, "2020-04-03"},
      {"03/04/2020", "mm/dd/yyyy", dayFirst, "2020-03-04"},  // the user's own format decides
      {"12/25/2020", "dd/mm/yyyy", dayFirst, nullptr},
      {"25/12/2020", "Detect Per Record", monthFirst, nullptr},
      {"25/12/2020 10:20", "yyyy-mm-dd", monthFirst, nullptr},
      {"01/25/2020 10:20:30", "Detect Per Record", monthFirst, "2020-01-25 10:20:30"},
      {"13/13/2020", "Detect Per Record", dayFirst, nullptr},
      {"2020", "yyyy-mm-dd", monthFirst, "2020"},  // passed on: no serial, the server reads a year
      {"43831", "yyyy-mm-dd", monthFirst, "43831"},
      {"43831", "Detect Per Record", monthFirst, "43831"},
      {"43831", "Excel Date", serials, "2020-01-01"},
      {"43831.5", "Excel Date", serials, "2020-01-01 12:00:00"},
      {"2021-03-01", "Excel Date", serials, "2021-03-01"},
      {"15.01.2020", "Excel Date", {true, TDayMonthOrder::DayFirst, false}, "2020-01-15"},
      {"15.01.2020", "Excel Date", serials, nullptr},  // day first in a month-first column
      {"2021-03-01", "yyyy-mm-dd", monthFirst, "2021-03-01"},
      {"2021-03-01 10:20:30", "yyyy-mm-dd", monthFirst, "2021-03-01 10:20:30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " as " + c.configured);
    if (c.expected == nullptr) {
      EXPECT_THROW(parser.FormatForDB(c.value, c.configured, c.rule), std::runtime_error);
    } else {
      EXPECT_EQ(parser.FormatForDB(c.value, c.configured, c.rule), c.expected);
    }
  }
}

TEST(DateFormatParser, LocalMonthNamesAndDesignators) {
  LocaleFacts german;
  german.shortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  german.amDesignator = "vorm.";
  german.pmDesignator = "nachm.";
  TMsSqlDateFormatParser parser(german);
  EXPECT_EQ(parser.FormatForDB("15 M\xC3\xA4r 2020", "dd mon yyyy"), "2020-3-15");
  EXPECT_EQ(parser.FormatForDB("3 Okt 2021", "dd mon yyyy"), "2021-10-3");
  EXPECT_EQ(parser.FormatForDB("01/15/20 10:20 nachm.", "mm/dd/yy hh:mi AM"), "2020-01-15 10:20 PM");
}

TEST(DateFormatParser, ColumnsDisplayFormsAndChoices) {
  TMsSqlDateFormatParser parser{LocaleFacts{}};
  EXPECT_EQ(parser.DisplayForm("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh:mi:ss.nnn");
  EXPECT_EQ(parser.DefaultFormat(), "yyyy-mm-dd hh:mi:ss");
  EXPECT_EQ(parser.FormatChoices().size(), 88u);
  EXPECT_EQ(parser.FormatChoices().front(), "Auto Detect");
  std::vector<std::vector<std::string>> rows = {{"a", "01/15/2020"}, {"b", ""}, {"c", "2020-01-15"}, {"d", "N/A"}};
  EXPECT_EQ(parser.DetectColumnFormat(rows, 1), "yyyy-mm-dd");
  EXPECT_EQ(parser.DetectColumnFormat(rows, 5), "yyyy-mm-dd hh:mi:ss");
  EXPECT_EQ(parser.DetectColumnFormat({{"x", "never"}}, 1), "yyyy-mm-dd hh:mi:ss");
  EXPECT_EQ(parser.DetectColumnFormatRaw({{"x", ""}}, 1), "CANNOT DETECT");
  EXPECT_EQ(parser.DetectForDB("nonsense"), "yyyy-mm-dd hh:mi:ss");
  TParsedDateTime parsed = parser.ParseToDateTime("15 Jan 20", "dd mon yy");
  EXPECT_EQ(parsed.year, 2020);
  EXPECT_EQ(parsed.month, 1);
  EXPECT_EQ(parsed.day, 15);
  parsed = parser.ParseToDateTime("01/15/20 10:20 PM", "mm/dd/yy hh:mi AM");
  EXPECT_EQ(parsed.hour, 22);
}

TEST(DateFormatParser, CreatedByKindThroughTheFactory) {
  RegisterProgramClasses();
  EXPECT_EQ(TDBConvertObjectFactory::CreateDateFormatParser("MsSql")->ClassName(), "TMsSqlDateFormatParser");
  EXPECT_EQ(TDBConvertObjectFactory::CreateDateFormatParser("SQLite")->ClassName(), "TSqliteDateFormatParser");
}

}  // namespace
}  // namespace quarrow
