// Every kind of value SQLite holds arrives in SQL Server columns of matching types unchanged:
// NULL stays NULL, integers and reals keep every digit, texts and bytes keep every character.
#include <gmock/gmock.h>

#include <cstdint>
#include <limits>

#include "convert/ConvertFixture.h"

namespace quarrow::test {
namespace {

// Adds nothing to ConvertFixture; the tests use its source, target and session helpers.
class RoundTripTest : public ConvertFixture {};

// Each byte value 0 to 255 once, so the varbinary column must keep NUL and high bytes alike.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// 1 << 20 = 1048576 bytes, where byte i is the low 8 bits of (i * 7919) >> 3. The content depends
// on position, so a dropped or shifted chunk reads back different.
std::string Megabyte() {
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

TEST_F(RoundTripTest, ValuesArriveUnchanged) {
  Source("create table vals (id integer primary key, t text, i integer, r real, b blob, d text)");
  // Each target type is picked to hold its SQLite value without loss: nvarchar(max) for text,
  // bigint for integer, float for real, varbinary(max) for blob.
  Target("create table dbo.vals (id int primary key, t nvarchar(max), i bigint, r float, b varbinary(max), "
         "d datetime2)");
  // One source row as bound parameters, plus each column's expected read-back text. A NULL reads
  // back as "<null>".
  struct Row {
    TParamValue t, i, r, b, d;
    std::vector<std::string> expected;  // t, i, r, b, d as read back
  };
  const std::string longText = [] {
    std::string s;
    for (int k = 0; k < 100000; ++k) s.push_back(static_cast<char>('a' + k % 26));
    return s;
  }();
  // Han characters, an emoji outside the BMP, e plus a combining accent, a tab, CRLF and both
  // quote kinds in one value.
  const std::string mixed = "漢字 😀 e\xCC\x81 \t tab\r\nline 'quote' \"double\"";
  // 2^53 + 1 = 9007199254740993, the first integer a double cannot hold. Passing it through a
  // double would land 9007199254740992.
  const int64_t big = (int64_t{1} << 53) + 1;
  using V = TParamValue;
  // Reals must keep all 17 significant digits (0.1 + 0.2 reads "0.30000000000000004"). Dates read
  // back from datetime2 with seven fraction digits.
  const std::vector<Row> rows = {
      {V::Null(), V::Null(), V::Null(), V::Null(), V::Null(), {"<null>", "<null>", "<null>", "<null>", "<null>"}},
      {V::Text(""), V::Integer(0), V::Float(0.1 + 0.2), V::Bytes(""), V::Text("2020-01-05"),
       {"", "0", "0.30000000000000004", "", "2020-01-05 00:00:00.0000000"}},
      {V::Text(mixed), V::Integer(-1), V::Float(1e308), V::Bytes(AllBytes()), V::Text("2020-01-05 10:20:30"),
       {mixed, "-1", "1e+308", AllBytes(), "2020-01-05 10:20:30.0000000"}},
      {V::Text(longText), V::Integer(std::numeric_limits<int64_t>::max()), V::Float(-2.5e-300),
       V::Bytes(Megabyte()), V::Text("2021-12-31 23:59:59.1234567"),
       {longText, "9223372036854775807", "-2.5e-300", Megabyte(), "2021-12-31 23:59:59.1234567"}},
      {V::Text("x"), V::Integer(std::numeric_limits<int64_t>::min()), V::Float(123456789.12345678),
       V::Bytes(std::string(1, '\0')), V::Text("1753-01-01 00:00:00"),
       {"x", "-9223372036854775808", "123456789.12345678", std::string(1, '\0'), "1753-01-01 00:00:00.0000000"}},
      {V::Text("y"), V::Integer(big), V::Float(5e-324), V::Bytes("\xff"), V::Text("0001-01-01 00:00:00"),
       {"y", std::to_string(big), "5e-324", "\xff", "0001-01-01 00:00:00.0000000"}},
  };
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    // The id is the row's position in rows, and the read-back orders by id, so stored[k] pairs
    // with rows[k].
    Source("insert into vals values (:id, :t, :i, :r, :b, :d)",
           {{"id", V::Integer(static_cast<int64_t>(k))}, {"t", row.t}, {"i", row.i}, {"r", row.r}, {"b", row.b},
            {"d", row.d}});
  }
  // LoadType=0 with ErrorsToAllow=0 and a Success check below: any refused value fails the test.
  std::string path = WriteSession("vals.uld", "TableToTable",
                                  "SourceSchema=main\r\nSourceTable=vals\r\nDestSchema=dbo\r\nDestTable=vals\r\n"
                                  "LoadType=0\r\nErrorsToAllow=0\r\n");
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.size(), 1u);
  ASSERT_EQ(outcome.items[0].Result, "Success") << outcome.log;
  Rows stored = TargetRows("select t, i, r, b, d from dbo.vals order by id");
  ASSERT_EQ(stored.size(), rows.size());
  const char* columns[] = {"t", "i", "r", "b", "d"};
  for (size_t k = 0; k < rows.size(); ++k) {
    for (size_t c = 0; c < 5; ++c) {
      const std::string& want = rows[k].expected[c];
      const std::string& got = stored[k][c];
      // Compares with == and prints only sizes and the first 60 characters, since values run up to
      // 1 MiB.
      EXPECT_TRUE(got == want) << "row " << k << " column " << columns[c] << ": " << got.size() << " bytes, expected "
                               << want.size() << " bytes; got \"" << got.substr(0, 60) << "\"";
    }
  }
}

TEST_F(RoundTripTest, DatesInSeveralFormatsArriveAsTheInstantsTheyName) {
  struct Case {
    const char* text;
    const char* stored;
  };
  // Each text names an instant in a different notation: dashes, slashes, compact digits, a T
  // separator, a month name, and seven fraction digits.
  const Case cases[] = {
      {"2020-01-05", "2020-01-05 00:00:00.0000000"},
      {"2020/01/05 10:20:30", "2020-01-05 10:20:30.0000000"},
      {"20200105", "2020-01-05 00:00:00.0000000"},
      {"2020-01-05T10:20:30", "2020-01-05 10:20:30.0000000"},
      {"05 Jan 2020", "2020-01-05 00:00:00.0000000"},
      {"2020-01-05 10:20:30.1234567", "2020-01-05 10:20:30.1234567"},
  };
  Source("create table days (id integer primary key, d text)");
  Target("create table dbo.days (id int primary key, d datetime2)");
  for (size_t k = 0; k < std::size(cases); ++k) {
    Source("insert into days values (:id, :d)",
           {{"id", TParamValue::Integer(static_cast<int64_t>(k))}, {"d", TParamValue::Text(cases[k].text)}});
  }
  // The d field is set to "detect per record", so each row's text is read in its own format rather
  // than one format for the whole column.
  std::string path = WriteSession("days.uld", "TableToTable",
                                  "SourceSchema=main\r\nSourceTable=days\r\nDestSchema=dbo\r\nDestTable=days\r\n"
                                  "LoadType=0\r\nDestFields=id;int;;|d;datetime2;detect per record;\r\n");
  RunOutcome outcome = RunSession(path);
  ASSERT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  Rows stored = TargetRows("select d from dbo.days order by id");
  ASSERT_EQ(stored.size(), std::size(cases));
  // The source text is printed on a mismatch to name the failing format.
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(stored[k][0], cases[k].stored) << cases[k].text;
}

}  // namespace
}  // namespace quarrow::test
