// Values converted on the client for bulk copy straight into the destination: what SQL Server
// would store for the same bound value, or a refusal that leaves the value to the server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/UDirectValues.h"

namespace quarrow::test {
namespace {

struct Case {
  const char* type;  // DATA_TYPE
  int64_t length;
  int precision;
  int scale;
  TParamValue bound;
  // What goes to the driver: Chars as text, Integer and DateTime as numbers, Float as its
  // shortest text; empty when the value is left to the server.
  const char* expected;
};

std::string Shown(const TDirectValue& v) {
  switch (v.kind) {
    case TDirectValue::Kind::Null: return "NULL";
    case TDirectValue::Kind::Integer: return std::to_string(v.integer);
    case TDirectValue::Kind::Float: {
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", v.number);
      return text;
    }
    case TDirectValue::Kind::DateTime:
      return std::to_string(v.integer >> 32) + "d" + std::to_string(v.integer & 0xFFFFFFFF) + "t";
    case TDirectValue::Kind::Chars: return v.chars;
    case TDirectValue::Kind::BoundText: return "(text)";
    case TDirectValue::Kind::BoundBytes: return "(bytes)";
  }
  return "?";
}

TEST(DirectValuesTest, ConvertsAsSqlServerWouldOrLeavesTheValueToTheServer) {
  using V = TParamValue;
  const Case cases[] = {
      {"tinyint", 0, 0, 0, V::Integer(255), "255"},
      {"tinyint", 0, 0, 0, V::Integer(256), ""},
      {"smallint", 0, 0, 0, V::Integer(-32769), ""},
      {"int", 0, 0, 0, V::Text("1.5"), ""},
      {"bigint", 0, 0, 0, V::Null(), "NULL"},
      {"bit", 0, 0, 0, V::Integer(7), "1"},
      {"float", 0, 53, 0, V::Text("0.1"), "0.1"},
      {"float", 0, 53, 0, V::Text("1e400"), ""},
      {"float", 0, 53, 0, V::Text("-0"), ""},
      {"real", 0, 24, 0, V::Text("16777217"), "16777216"},
      {"real", 0, 24, 0, V::Text("3.5e38"), ""},
      {"float", 0, 24, 0, V::Text("0.1"), "0.100000001"},  // float(24) is real
      {"decimal", 0, 10, 2, V::Text("12345678.994"), "12345678.99"},
      {"decimal", 0, 10, 2, V::Text("-0.005"), "-0.01"},
      {"decimal", 0, 10, 2, V::Text("-0.004"), "0.00"},
      {"decimal", 0, 10, 2, V::Text("99999999.995"), ""},
      {"decimal", 0, 38, 0, V::Text("0.5"), "1"},
      {"numeric", 0, 5, 5, V::Text("0.999995"), ""},
      {"decimal", 0, 10, 2, V::Integer(-42), "-42.00"},
      {"money", 0, 19, 4, V::Text("922337203685477.5807"), "922337203685477.5807"},
      {"money", 0, 19, 4, V::Text("922337203685477.5808"), ""},
      {"smallmoney", 0, 10, 4, V::Text("-214748.3648"), "-214748.3648"},
      {"smallmoney", 0, 10, 4, V::Text("214748.36475"), ""},
      {"nvarchar", 2, 0, 0, V::Text("\xF0\x9F\x98\x80"), "(text)"},  // two UTF-16 units
      {"nvarchar", 2, 0, 0, V::Text("ab "), ""},  // the server may drop the blank
      {"nvarchar", -1, 0, 0, V::Text(""), ""},     // db-lib would send NULL
      {"varchar", 10, 0, 0, V::Text("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80"},
      {"varchar", 10, 0, 0, V::Text("\xC4\x81"), ""},  // not in code page 1252
      {"char", 2, 0, 0, V::Text("\xC3\xA9\xC3\xA9\xC3\xA9"), ""},
      {"varbinary", 2, 0, 0, V::Bytes(std::string("\x00\x01", 2)), "(bytes)"},
      {"binary", 2, 0, 0, V::Bytes("abc"), ""},
      {"uniqueidentifier", 0, 0, 0, V::Text("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"),
       "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"uniqueidentifier", 0, 0, 0, V::Text("6F9619FF-8B86-D011-B42D-00C04FC964FF-extra"), ""},
      // datetime: days since 1900-01-01 and 1/300 s ticks, milliseconds rounded half up.
      {"datetime", 0, 0, 3, V::Text("1900-01-02 00:00:01.002"), "1d301t"},
      {"datetime", 0, 0, 3, V::Text("1900-01-01 00:00:00.001"), "0d0t"},
      {"datetime", 0, 0, 3, V::Text("1900-01-01T00:00:00.005"), "0d2t"},
      {"datetime", 0, 0, 3, V::Text("1900-01-01 23:59:59.999"), "1d0t"},
      {"datetime", 0, 0, 3, V::Text("1900-01-01 00:00:00.0001"), ""},  // four digits: refused
      {"datetime", 0, 0, 3, V::Text("1752-12-31"), ""},
      {"datetime", 0, 0, 3, V::Text("2023-02-29"), ""},
      {"datetime", 0, 0, 3, V::Text("05/01/2024"), ""},
      // smalldatetime: whole minutes sent as a datetime; read as datetime ticks, then rounded to
      // the minute (29.998 s down, 29.999 s up), within 1900-01-01 and 2079-06-06 23:59.
      {"smalldatetime", 0, 0, 0, V::Text("2024-02-29 23:59:29.998"), "45349d25902000t"},
      {"smalldatetime", 0, 0, 0, V::Text("2024-02-29 23:59:29.999"), "45350d0t"},
      {"smalldatetime", 0, 0, 0, V::Text("2024-02-29 23:59:30"), "45350d0t"},
      {"smalldatetime", 0, 0, 0, V::Text("1900-01-01 00:00:29.998"), "0d0t"},
      {"smalldatetime", 0, 0, 0, V::Text("2079-06-06 23:59:29"), "65535d25902000t"},
      {"smalldatetime", 0, 0, 0, V::Text("2079-06-06 23:59:30"), ""},
      {"smalldatetime", 0, 0, 0, V::Text("1899-12-31 23:59:59"), ""},
      {"smalldatetime", 0, 0, 0, V::Text("2020-01-05 10:30:15.1234"), ""},
      {"smalldatetime", 0, 0, 0, V::Text("10:30"), ""},
      {"date", 0, 0, 0, V::Text("2024-02-29 10:30"), "2024-02-29"},
      {"date", 0, 0, 0, V::Text("0001-01-01"), ""},
      {"datetime2", 0, 0, 3, V::Text("2024-02-29 23:59:59.9995"), "2024-03-01 00:00:00.0000000"},
      {"datetime2", 0, 0, 7, V::Text("2020-01-05 10:30"), "2020-01-05 10:30:00.0000000"},
      {"datetime2", 0, 0, 0, V::Text("9999-12-31 23:59:59.5"), ""},
      {"time", 0, 0, 7, V::Text("23:59:59.9999999"), "23:59:59.9999999"},
      {"time", 0, 0, 1, V::Text("12:34:56.55"), "12:34:56.6000000"},
      {"time", 0, 0, 0, V::Text("23:59:59.5"), ""},
      {"time", 0, 0, 7, V::Text("25:00"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.bound.text + std::to_string(c.bound.integer));
    const std::optional<TDirectColumn> column = DirectColumnOf(c.type, c.length, c.precision, c.scale);
    ASSERT_TRUE(column.has_value());
    TDirectValue out;
    const bool direct = DirectValueOf(*column, c.bound, out);
    EXPECT_EQ(direct ? Shown(out) : std::string(), c.expected);
  }
}

TEST(DirectValuesTest, ANullForANotNullColumnIsLeftToTheServer) {
  // The bulk-copy stream has no NULL for a NOT NULL fixed-size column; the server refuses it.
  for (const char* type : {"int", "bit", "float", "datetime", "nvarchar", "varbinary", "decimal"}) {
    SCOPED_TRACE(type);
    std::optional<TDirectColumn> column = DirectColumnOf(type, 10, 10, 2);
    ASSERT_TRUE(column.has_value());
    TDirectValue out;
    EXPECT_TRUE(DirectValueOf(*column, TParamValue::Null(), out));
    column->nullable = false;
    EXPECT_FALSE(DirectValueOf(*column, TParamValue::Null(), out));
    EXPECT_TRUE(DirectValueOf(*column, TParamValue::Integer(1), out) || column->type != TDirectType::WholeNumber);
  }
}

TEST(DirectValuesTest, TypesBulkCopyCannotLoadInTheirOwnTypeAreLeftToTheStagingPath) {
  for (const char* type : {"datetimeoffset", "sql_variant", "xml", "geography", "timestamp"}) {
    EXPECT_FALSE(DirectColumnOf(type, 0, 0, 0).has_value()) << type;
  }
}

}  // namespace
}  // namespace quarrow::test
