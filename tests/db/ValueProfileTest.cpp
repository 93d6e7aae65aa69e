// quarrow_profile(x), the aggregate every SQLite connection has: what a column holds, measured
// as the reader delivers it (UTF-16 lengths, reals in their shortest digits).
#include <gtest/gtest.h>

#include "db/SqliteValueProfile.h"
#include "db/UniQuery.h"
#include "engine/UDateFormatParser.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow {
namespace {

TEST(ValueProfileTest, MeasuresTheValuesAsTheReaderReadsThem) {
  test::TempDir dir;
  auto connection = test::SqliteConnection(dir.File("p.db"));
  connection->Open();
  struct Case {
    const char* what;
    const char* values;  // SQL list of values of an untyped column
    const char* profile;  // Nulls Integers Reals Texts Blobs TextsBesideNullWords TextsNotDates MinInteger MaxInteger
                          // RealsNotPlain RealDigitsBeforePoint RealDigitsAfterPoint LongestText
                          // LongestValueText LongestBytes
  };
  const Case cases[] = {
      {"no rows", "", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"integers", "(NULL), (-9223372036854775808), (42)", "1 2 0 0 0 0 0 -9223372036854775808 42 0 0 0 0 20 20"},
      {"reals in their shortest digits", "(0.30000000000000004), (-12.5)", "0 0 2 0 0 0 0 0 0 0 2 17 0 19 19"},
      {"reals an exponent writes", "(1e-7), (1e300), (2.5)", "0 0 3 0 0 0 0 0 0 2 1 1 0 6 6"},
      {"texts in UTF-16 units, bytes in UTF-8", "('😀'), ('é'), ('abc')", "0 0 0 3 0 3 3 0 0 0 0 0 3 3 4"},
      {"number NULL words, and null words that are texts", "(''), (' - '), ('--'), ('n/a'), ('null'), ('(null)'), ('x')",
       "0 0 0 7 0 3 4 0 0 0 0 0 6 6 6"},
      {"texts no date format writes: other words, letters beyond ASCII",
       "('2020-01-05'), ('Mon, 5 Jan 2021 10:30 PM'), ('2020-01-05T10:00:00Z'), ('5th March'), ('word'), ('März')",
       "0 0 0 6 0 6 2 0 0 0 0 0 24 24 24"},
      {"blobs in bytes", "(x'00ff10'), (x'')", "0 0 0 0 2 0 0 0 0 0 0 0 0 3 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connection->ExecSQL("drop table if exists t");
    connection->ExecSQL("create table t (c)");
    if (*c.values != '\0') connection->ExecSQL(std::string("insert into t values ") + c.values);
    TUniQuery query(connection.get());
    query.SQL = "select quarrow_profile(c) from t";
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.AsString(0), c.profile);
    EXPECT_EQ(TColumnProfile::FromText(c.profile).ToText(), c.profile);
  }
  EXPECT_THROW(TColumnProfile::FromText("1 2 x"), std::runtime_error);
}

// In a column declared as a date, a text counts as a date only when the date reader reads it: the
// words alone let through forms no format reads, which would then fail their rows.
TEST(ValueProfileTest, DateColumnsAskTheDateReader) {
  SetDateTextTests(&DateFormatReads, &DateFormatReadsADay);
  test::TempDir dir;
  auto connection = test::SqliteConnection(dir.File("p.db"));
  connection->Open();
  struct Case {
    const char* value;
    bool read;
  };
  const Case cases[] = {
      {"2020-01-05", true},
      {"2020-01-05 10:30:00", true},
      {" 05.01.2020 ", true},
      {"2020-01-05T10:00:00Z", true},
      {"2020-01-05 10:30:00+02:00", true},
      {"5 March 2021", true},
      {"Mon, 5 Jan 2021 10:30 PM", false},
      {"5th March", false},
      {"2020-13-45-1", false},
      {"12 34", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    connection->ExecSQL("drop table if exists t");
    connection->ExecSQL("create table t (c date)");
    connection->ExecSQL(std::string("insert into t values ('") + c.value + "')");
    TUniQuery query(connection.get());
    query.SQL = "select quarrow_profile(c, 1), quarrow_profile(c) from t";
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(TColumnProfile::FromText(query.AsString(0)).TextsNotDates, c.read ? 0 : 1);
    // Without the mark, only the words are judged.
    EXPECT_LE(TColumnProfile::FromText(query.AsString(1)).TextsNotDates, TColumnProfile::FromText(query.AsString(0)).TextsNotDates);
  }
  // In a column declared as a time of day, a text with a day in it does not fit: time would drop
  // the day. Times of day the list has no format for ("10:30") are the server's to read.
  const Case times[] = {
      {"10:30:00", true}, {"10:30", true}, {"10:30:00 PM", true}, {"2020-01-05 10:30:00", false}, {"2020-01-05", false},
  };
  for (const Case& c : times) {
    SCOPED_TRACE(c.value);
    connection->ExecSQL("drop table if exists t");
    connection->ExecSQL("create table t (c time)");
    connection->ExecSQL(std::string("insert into t values ('") + c.value + "')");
    TUniQuery query(connection.get());
    query.SQL = "select quarrow_profile(c, 2) from t";
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(TColumnProfile::FromText(query.AsString(0)).TextsNotDates, c.read ? 0 : 1);
  }
}

}  // namespace
}  // namespace quarrow
