// Bulk-load values arriving in their column's own TDS type are stored as SQL Server stores them,
// and the values it refuses are refused with its errors, whether the value can be stored as it
// came or has to be converted. The BULK LOAD message is built here byte by byte, so values db-lib
// would never send (out of a column's range, of another scale, malformed dates) reach the server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DateTime.h"
#include "InProcessServer.h"
#include "Server.h"
#include "Session.h"
#include "TdsCodec.h"

namespace tds {
namespace {

class Collected : public ResultSink {
 public:
  void Columns(const std::vector<OutColumn>&) override {}
  void Row(const std::vector<Value>& values) override {
    for (const Value& v : values) rows.push_back(Shown(v));
  }
  void Done(uint16_t, uint16_t, uint64_t) override {}
  void Error(const SqlError& error) override { errors.push_back(error.number); }
  void Info(int, const std::string&) override {}
  void DatabaseChanged(const std::string&, const std::string&) override {}
  void TransactionChanged(int) override {}
  bool Cancelled() override { return false; }

  static std::string Shown(const Value& v) {
    char buffer[64];
    switch (v.kind) {
      case Value::Null: return "NULL";
      case Value::Int: return std::to_string(v.i);
      case Value::Real: std::snprintf(buffer, sizeof buffer, "%.17g", v.d); return buffer;
      case Value::Text: return v.s;
      case Value::Blob: {
        std::string hex = "0x";
        for (char c : v.s) {
          std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(c));
          hex += buffer;
        }
        return hex;
      }
    }
    return "?";
  }

  std::vector<int> errors;
  std::vector<std::string> rows;  // every value of every row, as shown
};

std::string Le(uint64_t value, int bytes) {
  std::string out;
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
  return out;
}

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

const std::string kCollation(tds::kCollation, 5);

// TYPE_INFO of each wire type the cases send.
std::string IntN(int size) { return Bytes({0x26, size}); }
std::string FltN(int size) { return Bytes({0x6D, size}); }
std::string MoneyN(int size) { return Bytes({0x6E, size}); }
std::string DateTimN(int size) { return Bytes({0x6F, size}); }
std::string DecimalN(int precision, int scale) { return Bytes({0x6A, 17, precision, scale}); }
std::string DateTime2N(int scale) { return Bytes({0x2A, scale}); }
std::string TimeN(int scale) { return Bytes({0x29, scale}); }
std::string BigVarChar(int size) { return Bytes({0xA7}) + Le(static_cast<uint64_t>(size), 2) + kCollation; }
std::string BigChar(int size) { return Bytes({0xAF}) + Le(static_cast<uint64_t>(size), 2) + kCollation; }
std::string NVarChar(int units) { return Bytes({0xE7}) + Le(static_cast<uint64_t>(units) * 2, 2) + kCollation; }
std::string BigVarBinary(int size) { return Bytes({0xA5}) + Le(static_cast<uint64_t>(size), 2); }
const std::string kBitN = Bytes({0x68, 1});
const std::string kInt8 = Bytes({0x7F});
const std::string kDateN = Bytes({0x28});
const std::string kGuid = Bytes({0x24, 16});

// Values, each with its length prefix as its wire type has it.
std::string Sized(std::string bytes) { return static_cast<char>(bytes.size()) + bytes; }
std::string Int(int64_t v, int size) { return Sized(Le(static_cast<uint64_t>(v), size)); }
std::string Double(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return Sized(Le(bits, 8));
}
std::string Decimal(bool positive, uint64_t magnitude) {
  return Sized(Bytes({positive ? 1 : 0}) + Le(magnitude, 8) + Le(0, 8));
}
std::string Money8(int64_t units) {
  const auto bits = static_cast<uint64_t>(units);
  return Sized(Le(bits >> 32, 4) + Le(bits & 0xFFFFFFFF, 4));
}
int64_t DaysSince(int y, int m, int d, int fromYear) { return DaysFromCivil(y, m, d) - DaysFromCivil(fromYear, 1, 1); }
std::string DateTime(int64_t days, uint32_t ticks) { return Sized(Le(static_cast<uint64_t>(days), 4) + Le(ticks, 4)); }
std::string SmallDateTime(int64_t days, int minutes) {
  return Sized(Le(static_cast<uint64_t>(days), 2) + Le(static_cast<uint64_t>(minutes), 2));
}
std::string Date(int64_t days) { return Sized(Le(static_cast<uint64_t>(days), 3)); }
uint64_t Units(int h, int m, int s, uint64_t fraction) {
  return (static_cast<uint64_t>(h) * 3600 + static_cast<uint64_t>(m) * 60 + static_cast<uint64_t>(s)) * 10000000 + fraction;
}
std::string DateTime2(int64_t days, uint64_t units) { return Sized(Le(units, 5) + Le(static_cast<uint64_t>(days), 3)); }
std::string Time(uint64_t units) { return Sized(Le(units, 5)); }
std::string Chars(const std::string& bytes) { return Le(bytes.size(), 2) + bytes; }
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return Chars(out);
}
const std::string kNullIntN = Bytes({0});

// The BULK LOAD message of one row of one column "c".
std::string OneValue(const std::string& typeInfo, const std::string& value) {
  std::string m = "\x81";
  m += Le(1, 2);     // one column
  m += Le(0, 4);     // user type
  m += Le(0x09, 2);  // nullable, updatable
  m += typeInfo;
  m += Bytes({1, 'c', 0});
  m += "\xD1" + value;
  m += "\xFD" + Le(0, 2) + Le(0, 2) + Le(0, 8);  // DONE: status, command, row count
  return m;
}

struct Case {
  const char* what;
  const char* column;  // the column's declaration
  std::string typeInfo;
  std::string value;
  const char* stored;  // as stored; nullptr when refused
  int error = 0;
};

void Check(const std::vector<Case>& cases) {
  InProcessServer inProcess;
  ServerState& server = inProcess.State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(server);
    session.Login("master");
    Collected setup;
    session.ExecuteBatch(std::string("drop table if exists t; create table t (c ") + c.column + ")", {}, setup);
    ASSERT_TRUE(setup.errors.empty()) << setup.errors.front();
    Collected load;
    session.ExecuteBatch(std::string("insert bulk t ([c] ") + c.column + ")", {}, load);
    ASSERT_TRUE(session.BulkPending());
    session.BulkLoad(OneValue(c.typeInfo, c.value), kTds74, load);
    EXPECT_EQ(load.errors, c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error});
    Collected stored;
    session.ExecuteBatch("select c from t", {}, stored);
    EXPECT_EQ(stored.rows, c.stored ? std::vector<std::string>{c.stored} : std::vector<std::string>{})
        << "a refused batch stores nothing";
  }
}

TEST(TdsServerBulkTypedIntake, NumbersAreStoredAsTheirColumnHoldsThem) {
  Check({
      {"int at its lower end", "int", IntN(4), Int(-2147483648LL, 4), "-2147483648"},
      {"tinyint's one byte is unsigned", "tinyint", IntN(1), Int(255, 1), "255"},
      {"int into smallint past its range", "smallint", IntN(4), Int(40000, 4), nullptr, 8115},
      {"bigint into int past its range", "int", IntN(8), Int(3000000000LL, 8), nullptr, 8115},
      {"bigint, fixed length", "bigint", kInt8, Le(0x7FFFFFFFFFFFFFFFULL, 8), "9223372036854775807"},
      {"null into not null", "int not null", IntN(4), kNullIntN, nullptr, 515},
      {"bit of any non-zero byte", "bit", kBitN, Int(5, 1), "1"},
      {"int into bit", "bit", IntN(4), Int(-7, 4), "1"},
      {"float", "float", FltN(8), Double(0.1), "0.10000000000000001"},
      {"float into real keeps single precision", "real", FltN(8), Double(0.1), "0.10000000149011612"},
      {"float into real past its range", "real", FltN(8), Double(1e39), nullptr, 8115},
      {"float into int is cut", "int", FltN(8), Double(-3.9), "-3"},
      {"decimal of the column's scale", "decimal(18,4)", DecimalN(18, 4), Decimal(false, 123456789012345678ULL),
       "-12345678901234.5678"},
      {"decimal zero", "decimal(18,4)", DecimalN(18, 4), Decimal(true, 0), "0.0000"},
      {"decimal with more digits than the column", "decimal(5,2)", DecimalN(18, 2), Decimal(true, 123456), nullptr,
       8115},
      {"decimal within a smaller precision", "decimal(5,2)", DecimalN(18, 2), Decimal(true, 12345), "123.45"},
      {"decimal of another scale", "decimal(18,4)", DecimalN(18, 2), Decimal(true, 125), "1.2500"},
      {"money at its lower end", "money", MoneyN(8), Money8(INT64_MIN), "-922337203685477.5808"},
      {"smallmoney at its lower end", "smallmoney", MoneyN(4), Int(-2147483648LL, 4), "-214748.3648"},
      {"money into smallmoney past its range", "smallmoney", MoneyN(8), Money8(2147483648LL), nullptr, 8115},
  });
}

TEST(TdsServerBulkTypedIntake, DatesAndTimesAreStoredAsTheirColumnHoldsThem) {
  Check({
      {"datetime's last tick of a day", "datetime", DateTimN(8), DateTime(DaysSince(2024, 2, 29, 1900), 25919999),
       "2024-02-29 23:59:59.997"},
      {"datetime before 1753", "datetime", DateTimN(8), DateTime(DaysSince(1752, 12, 31, 1900), 0), nullptr, 242},
      {"datetime whose time of day is past midnight", "datetime", DateTimN(8),
       DateTime(DaysSince(2024, 1, 1, 1900), 25920000), nullptr, 241},
      {"smalldatetime's last minute", "smalldatetime", DateTimN(4), SmallDateTime(65535, 1439), "2079-06-06 23:59:00"},
      {"smalldatetime into datetime", "datetime", DateTimN(4), SmallDateTime(1, 61), "1900-01-02 01:01:00.000"},
      {"datetime into smalldatetime rounds the minute", "smalldatetime", DateTimN(8),
       DateTime(DaysSince(2024, 1, 1, 1900), (10 * 3600 + 59 * 60 + 30) * 300), "2024-01-01 11:00:00"},
      {"date's first day", "date", kDateN, Date(0), "0001-01-01"},
      {"date's last day", "date", kDateN, Date(DaysSince(9999, 12, 31, 1)), "9999-12-31"},
      {"datetime2's last instant", "datetime2", DateTime2N(7),
       DateTime2(DaysSince(9999, 12, 31, 1), Units(23, 59, 59, 9999999)), "9999-12-31 23:59:59.9999999"},
      {"datetime2 rounded to the column's scale", "datetime2(3)", DateTime2N(7),
       DateTime2(DaysSince(2023, 5, 6, 1), Units(7, 8, 9, 1235000)), "2023-05-06 07:08:09.1240000"},
      {"datetime2 rounded past its last day", "datetime2(0)", DateTime2N(7),
       DateTime2(DaysSince(9999, 12, 31, 1), Units(23, 59, 59, 5000000)), nullptr, 242},
      {"datetime2 into date", "date", DateTime2N(7), DateTime2(DaysSince(2023, 5, 6, 1), Units(7, 8, 9, 0)),
       "2023-05-06"},
      {"time", "time", TimeN(7), Time(Units(23, 59, 59, 9999999)), "23:59:59.9999999"},
      {"time rounded to the column's scale", "time(1)", TimeN(7), Time(Units(1, 2, 3, 4500000)), "01:02:03.5000000"},
  });
}

TEST(TdsServerBulkTypedIntake, TextsBytesAndIdentifiersAreStoredAsTheirColumnHoldsThem) {
  Check({
      {"uniqueidentifier, its first groups little-endian", "uniqueidentifier", kGuid,
       Sized(Bytes({0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF})),
       "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"varchar's code page bytes", "varchar(10)", BigVarChar(10), Chars("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC"},
      {"varchar's undefined code page byte", "varchar(5)", BigVarChar(5), Chars("\x81x"), "?x"},
      {"varchar longer than its column", "varchar(3)", BigVarChar(10), Chars("abcd"), nullptr, 4815},
      {"varchar into varchar(max)", "varchar(max)", BigVarChar(10), Chars("ab"), "ab"},
      {"char padded to its length", "char(3)", BigChar(3), Chars("a"), "a  "},
      {"nvarchar longer than its column", "nvarchar(3)", NVarChar(10), Utf16("abcd"), nullptr, 4815},
      {"varbinary longer than its column", "varbinary(2)", BigVarBinary(10), Chars("abc"), nullptr, 4815},
      {"varbinary", "varbinary(2)", BigVarBinary(10), Chars("ab"), "0x6162"},
  });
}

}  // namespace
}  // namespace tds
