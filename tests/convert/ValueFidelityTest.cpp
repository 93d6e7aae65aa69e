// Every value lands as the source holds it, or its row fails into the bad-row file with a message:
// each case loads a column of values through both write paths (bulk batches and one statement per
// row) and compares what landed with what was read, value by value.
#include <gmock/gmock.h>

#include <functional>

#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/QuarrowProcess.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;

// What a source value becomes in the target: its text as the target reads it back, "<null>", or
// kFails when its row must fail.
constexpr const char* kFails = "<fails>";

struct Value {
  std::string source;  // a SQLite literal: '2020-01-05', 2020, x'00ff', NULL
  std::string landed;
};

struct ValueCase {
  const char* name;
  const char* sourceType;  // declared type of the SQLite column
  const char* targetType;  // of the SQL Server column
  const char* dateFormat;  // the field's date format in the field map
  std::vector<Value> values;
  const char* message = nullptr;  // text the log holds for a failed row
  const char* readBack = "v";     // how the target's value is read back as text
};

class ValueFidelityTest : public ConvertFixture {
 protected:
  void TearDown() override {
    TDBImportSettings::Instance().BulkBatchRows = TDBImportSettings::kDefaultBulkBatchRows;
    TDBImportSettings::Instance().InvalidText = "fail";
    ConvertFixture::TearDown();
  }

  // Runs the session `session` makes once in bulk batches and once one row per statement,
  // emptying the target table `table` before each run; `check` sees each run's outcome.
  void OnBothPaths(const std::string& table, const std::function<std::string()>& session,
                   const std::function<void(const RunOutcome&)>& check) {
    for (int batch : {3, 0}) {
      SCOPED_TRACE(batch == 0 ? "one statement per row" : "bulk batches");
      TDBImportSettings::Instance().BulkBatchRows = batch;
      Target("delete from dbo." + table);
      check(RunSession(session()));
    }
  }

  std::string TableSession(const std::string& table, const std::string& fields, const std::string& keys = "") {
    return WriteSession(table + ".uld", "TableToTable",
                        keys + "SourceSchema=main\r\nSourceTable=" + table + "\r\nDestSchema=dbo\r\nDestTable=" + table +
                            "\r\nLoadType=0\r\nDestFields=" + fields + "\r\nErrorsToAllow=1000\r\n");
  }

  // A source table `table` (id integer, v `sourceType`) holding the values with ids 1, 2, ...
  // and a target table of the same name (id int, v `targetType`).
  static void Tables(const std::string& table, const std::string& sourceType, const std::string& targetType,
                     const std::vector<Value>& values) {
    Source("create table " + table + " (id integer, v " + sourceType + ")");
    for (size_t k = 0; k < values.size(); ++k) {
      Source("insert into " + table + " values (" + std::to_string(k + 1) + ", " + values[k].source + ")");
    }
    Target("create table dbo." + table + " (id int, v " + targetType + ")");
  }

  // Loads the case's values and checks each one where it landed, or that its row failed.
  void Check(const ValueCase& c, const std::string& table) {
    SCOPED_TRACE(c.name);
    Tables(table, c.sourceType, c.targetType, c.values);
    const std::string fields = std::string("id;int;;|v;") + c.targetType + ";" + c.dateFormat + ";";
    OnBothPaths(table, [&] { return TableSession(table, fields); }, [&](const RunOutcome& outcome) {
      ExpectLanded(table, c.values, outcome, c.readBack);
      if (c.message != nullptr) {
        EXPECT_THAT(outcome.log, HasSubstr(c.message));
      }
    });
  }

  // Row k of `table` (id k + 1) holds values[k].landed, or is missing and in the bad-row file;
  // the counts say so.
  static void ExpectLanded(const std::string& table, const std::vector<Value>& values, const RunOutcome& outcome,
                           const std::string& readBack = "v") {
    Rows landed = TargetRows("select id, " + readBack + " from dbo." + table + " order by id");
    const std::string bad = TryReadFileBytes(MyDocumentsFolder() + "/Quarrow/" + table + "_bad.csv").value_or("");
    Rows expected;
    int failed = 0;
    for (size_t k = 0; k < values.size(); ++k) {
      const std::string id = std::to_string(k + 1);
      if (values[k].landed == kFails) {
        ++failed;
        EXPECT_THAT(bad, HasSubstr("\"" + id + "\",")) << "row " << id << " (" << values[k].source << ") did not fail";
      } else {
        expected.push_back({id, values[k].landed});
      }
    }
    EXPECT_EQ(landed, expected) << outcome.log;
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, failed == 0 ? "Success" : "Partly") << outcome.log;
    EXPECT_EQ(outcome.items[0].Records, static_cast<int>(values.size()) - failed);
  }

  // Each case in a table of its own: `prefix` and its number.
  void CheckAll(const std::vector<ValueCase>& cases, const std::string& prefix = "v") {
    for (size_t n = 0; n < cases.size(); ++n) Check(cases[n], prefix + std::to_string(n));
  }
};

// `count` copies of `value`, then `more`.
std::vector<Value> Repeated(int count, const Value& value, const std::vector<Value>& more) {
  std::vector<Value> values(static_cast<size_t>(count), value);
  values.insert(values.end(), more.begin(), more.end());
  return values;
}

std::string Midnight(const std::string& date) { return date + " 00:00:00.0000000"; }

TEST_F(ValueFidelityTest, DatesLandAsWritten) {
  CheckAll({
      // Bare numbers are Excel serials only in a column of serials; a format is applied only to a
      // value written in it.
      {"a bare year among dates", "", "date", "auto detect",  // the year is passed on, and refused
       {{"2020", kFails}, {"'2021-03-01'", "2021-03-01"}, {"'2021-03-02'", "2021-03-02"}}},
      {"a serial among dates", "", "date", "auto detect",
       {{"'2021-03-01'", "2021-03-01"}, {"43831", kFails}, {"'15.01.2020'", "2020-01-15"}}},
      {"a column of serials", "", "datetime2", "auto detect",
       Repeated(10, {"43831", Midnight("2020-01-01")},
                {{"43832.5", "2020-01-02 12:00:00.0000000"}, {"'2021-03-01'", Midnight("2021-03-01")}})},
      // Day and month: one order per column, from all samples.
      {"day first from a later sample", "text", "date", "auto detect",
       {{"'03/04/2020'", "2020-04-03"}, {"'25/12/2020'", "2020-12-25"}, {"'05/06/2020'", "2020-06-05"}}},
      {"month first from a later sample", "text", "date", "detect per record",
       {{"'03/04/2020'", "2020-03-04"}, {"'12/25/2020'", "2020-12-25"}, {"'5/6/2020 10:20'", "2020-05-06"}}},
      {"a value against the column's order", "text", "date", "auto detect",
       Repeated(10, {"'12/25/2020'", "2020-12-25"}, {{"'25/12/2020'", kFails}, {"'01/02/2020'", "2020-01-02"}}),
       "whose dates are written month before day"},
      {"times with their dates", "text", "datetime2", "auto detect",
       {{"'12/01/2020 10:20:30'", "2020-01-12 10:20:30.0000000"},
        {"'13/01/2020 10:20:30'", "2020-01-13 10:20:30.0000000"},
        {"'12/01/2020'", Midnight("2020-01-12")}}},
      // Zone offsets: kept by datetimeoffset, dropped elsewhere only where nothing changes.
      {"offsets kept", "text", "datetimeoffset", "auto detect",
       {{"'2020-01-05 10:30+02:00'", "2020-01-05 10:30:00.0000000 +02:00"},
        {"'2020-01-15T10:30:00Z'", "2020-01-15 10:30:00.0000000 +00:00"},
        {"'2020-01-15 08:00:00 -05:30'", "2020-01-15 08:00:00.0000000 -05:30"},
        {"'2020-01-15 10:20:30+02:00'", "2020-01-15 10:20:30.0000000 +02:00"},
        {"'2020-01-15T10:30:00.123+05:30'", "2020-01-15 10:30:00.1230000 +05:30"},
        {"'2020-01-15 23:30-02:00'", "2020-01-15 23:30:00.0000000 -02:00"}}},
      {"offsets not kept", "text", "datetime2", "auto detect",
       {{"'2020-01-05 10:30+02:00'", kFails},
        {"'2020-01-15T10:30:00Z'", "2020-01-15 10:30:00.0000000"},
        {"'2020-01-15 10:30:00 +00:00'", "2020-01-15 10:30:00.0000000"}},
       "has the zone offset +02:00, which its column cannot keep"},
      // The first days of the calendar are dates; only the null words are NULL.
      {"early dates and null words", "text", "datetime2", "auto detect",
       {{"'1900-01-01'", Midnight("1900-01-01")},
        {"'1899-12-31'", Midnight("1899-12-31")},
        {"'1900-01-01 00:00:00'", Midnight("1900-01-01")},
        {"''", "<null>"},
        {"'N/A'", "<null>"},
        {"'null'", kFails}}},
  });
}

TEST_F(ValueFidelityTest, NumbersAndBooleansLandAsWritten) {
  CheckAll({
      // The decimal mark is the column's, from all its samples; a value with the other mark fails.
      {"as many marks each way", "text", "decimal(10,2)", "",
       {{"'1,5'", kFails}, {"'2.75'", "2.75"}}, "\"1,5\" does not fit its column, whose numbers are written with a decimal point"},
      {"a decimal comma from most samples", "text", "decimal(10,2)", "",
       {{"'2.75'", kFails}, {"'1,5'", "1.50"}, {"'12,50'", "12.50"}}, "written with a decimal comma"},
      {"a decimal comma after ten whole numbers", "text", "decimal(10,2)", "",
       Repeated(10, {"'7'", "7.00"}, {{"'1,5'", kFails}, {"'1,250'", "1250.00"}, {"'0.5'", "0.50"}})},
      {"an exponent is no hexadecimal", "text", "int", "",
       {{"'1E5'", "100000"}, {"'100'", "100"}, {"'0x1F'", "31"}, {"'FF'", kFails}}, "\"FF\" is not a number"},
      {"signs, brackets and currency", "text", "decimal(10,2)", "",
       {{"'(12.50)'", "-12.50"}, {"'123-'", "-123.00"}, {"'$1,234.50'", "1234.50"}, {"'-0.5'", "-0.50"},
        {"'N/A'", "<null>"}, {"''", "<null>"}, {"'null'", kFails}}},
      // REAL values whose shortest text has an exponent land as the number they are.
      {"exponents into decimals", "real", "decimal(38,10)", "",
       {{"1e-07", "0.0000001000"}, {"1e+21", "1000000000000000000000.0000000000"}, {"-2.5e-3", "-0.0025000000"}}},
      {"exponents out of a decimal's range", "real", "decimal(10,2)", "", {{"1e+21", kFails}, {"12.5", "12.50"}}},
      {"exponents into money", "real", "money", "", {{"1e+10", "10000000000.0000"}, {"2.5e-3", "0.0025"}}},
      {"exponents into whole numbers", "real", "bigint", "", {{"1e+15", "1000000000000000"}, {"1e+21", kFails}}},
      // Bit columns take the Boolean words and 1/0; anything else fails, never a silent 0.
      {"Boolean words", "text", "bit", "",
       {{"'true'", "1"}, {"'FALSE'", "0"}, {"'Yes'", "1"}, {"'no'", "0"}, {"'y'", "1"}, {"'N'", "0"}, {"'t'", "1"},
        {"'F'", "0"}, {"'on'", "1"}, {"'OFF'", "0"}, {"'1'", "1"}, {"0", "0"}, {"'maybe'", kFails}, {"'2'", kFails},
        {"''", "<null>"}},
       "\"maybe\" is no Boolean value", "convert(int, v)"},
      // Every value with a comma and two digits after it: a column of decimal commas.
      {"a column of decimal commas", "text", "decimal(12,2)", "",
       {{"'123,45'", "123.45"}, {"'1,05'", "1.05"}, {"'0,00'", "0.00"}, {"'34567,67'", "34567.67"},
        {"'100,00'", "100.00"}}},
  });
}

TEST_F(ValueFidelityTest, NullIsNoText) {
  const std::vector<Value> words = {{"'null'", "null"}, {"'(null)'", "(null)"}, {"'NULL'", "NULL"}, {"''", ""},
                                    {"NULL", "<null>"}};
  CheckAll({
      {"texts", "text", "nvarchar(20)", "", words},
      {"sized texts", "varchar(20)", "varchar(20)", "", words},
      {"bytes", "text", "varbinary(20)", "", words, nullptr, "convert(varchar(20), v)"},
      {"numbers", "text", "int", "", {{"'null'", kFails}, {"'(null)'", kFails}, {"NULL", "<null>"}}},
      {"dates", "text", "date", "auto detect", {{"'NULL'", kFails}, {"'2020-01-05'", "2020-01-05"}}},
  });
  // A NULLIF text written into a session still means NULL.
  Tables("nullif", "text", "nvarchar(20)", {});
  Source("insert into nullif values (1, 'null'), (2, 'x'), (3, '')");
  OnBothPaths("nullif", [&] { return TableSession("nullif", "id;int;;|v;nvarchar(20);;NULL"); },
              [&](const RunOutcome& outcome) {
                ExpectLanded("nullif", {{"", "<null>"}, {"", "x"}, {"", ""}}, outcome);
              });
}

// Tables made and mapped by the program keep every text as it is: the automatic field map
// writes no NULLIF text, and an empty text stays empty.
TEST_F(ValueFidelityTest, AutomaticallyMappedTablesKeepNullWordsAndEmptyTexts) {
  Source("create table plain (id integer, v text, u, n integer)");
  Source("insert into plain values (1, 'NULL', 'null', NULL), (2, '', '', 2), (3, NULL, NULL, 3)");
  const std::string session = WriteSession(
      "plain.ula", "TableSetToTableSet",
      "SourceSchema=main\r\nSelectedItems=plain\r\nDestSchema=dbo\r\nTableMaps=-1;plain;plain\r\nLoadType=0\r\n");
  for (const bool made : {true, false}) {
    for (int batch : {3, 0}) {
    SCOPED_TRACE(std::string(made ? "made" : "existing") + " table, batch " + std::to_string(batch));
    TDBImportSettings::Instance().BulkBatchRows = batch;
    if (made) {
      Target("drop table if exists dbo.plain");
    } else {
      Target("delete from dbo.plain");  // the table the first runs made, mapped by name
    }
    RunOutcome outcome = RunSession(session);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
    EXPECT_EQ(TargetRows("select id, v, convert(varchar(20), u), n from dbo.plain order by id"),
              (Rows{{"1", "NULL", "null", "<null>"}, {"2", "", "", "2"}, {"3", "<null>", "<null>", "3"}}));
    }
  }
}

// SQLite does not check what its TEXT values hold. A value that is not UTF-8 fails its row alone,
// with the column and the byte where it stops being UTF-8; every other row loads, over the same
// connection. With InvalidText=cp1252 such values are read as Windows-1252.
TEST_F(ValueFidelityTest, TextThatIsNotUtf8FailsItsRowOrIsReadAsWindows1252) {
  const std::string latin1 = "CAST(x'436166e9' AS TEXT)";         // Café in Latin-1
  const std::string quotes = "CAST(x'93717569746594' AS TEXT)";   // “quite” in Windows-1252
  const std::string euro = "CAST(x'3130803130' AS TEXT)";         // 10€10
  std::vector<Value> values = Repeated(4, {"'fine'", "fine"}, {{latin1, kFails}, {"'caf\u00e9'", "caf\u00e9"},
                                                               {quotes, kFails}, {"'last'", "last"}});
  CheckAll({{"failing", "text", "nvarchar(20)", "", values,
             "The text of column \"v\" is not UTF-8 at byte offset 3"},
            {"failing dates", "text", "date", "auto detect", {{"'2020-01-05'", "2020-01-05"}, {euro, kFails}}}});
  TDBImportSettings::Instance().InvalidText = "cp1252";
  values[4].landed = "Caf\u00e9";
  values[6].landed = "\u201cquite\u201d";
  CheckAll({{"read as Windows-1252", "text", "nvarchar(20)", "", values},
            {"varchar", "text", "varchar(20)", "", {{latin1, "Caf\u00e9"}, {euro, "10\u20ac10"}}}},
           "w");
}

// A SQL file that Quarrow writes runs through dest_sql= and stores exactly what a direct load
// stores: numbers as numbers, bytes as 0x literals, texts with every character (apostrophes,
// line breaks, a line that reads GO, characters outside the code page), in UTF-8 unless the
// session names another encoding. Rows that fail fail alike.
TEST_F(ValueFidelityTest, ASqlFileStoresWhatADirectLoadStores) {
  Source("create table rt (id integer, t text, d text, n text, r real, b blob, f text, o text, vc text, m text)");
  const std::string longText = "substr(replace(hex(zeroblob(3000)), '0', 'x'), 1, 5000)";
  Source("insert into rt values "
         "(1, 'O''&Brien', '2020-01-15 10:20:30', '12.50', 0.1, x'00ff', 'yes', '2020-01-05 10:30+02:00', 'caf\u00e9',"
         " '1,234.5'), "
         "(2, '\u6f22\u5b57 \U0001F600 it''s ''&', '15/01/2020', '1e-07', 1e-300, x'', '0', NULL, '', '(3.5)'), "
         "(3, 'line1' || char(13) || char(10) || 'GO' || char(13) || char(10) || 'line2', NULL, NULL, NULL, NULL, NULL,"
         " NULL, 'go', NULL), "
         "(4, 'null', '', '', -0.0, NULL, '', '2020-01-15T10:30:00Z', 'NULL', ''), "
         "(5, ':p_t_0 ; semi', '03/01/2020', '0x10', 12345678.875, x'0a0d', 'on', NULL, ';', '$7'), "
         "(6, " + longText + " || char(10) || ' go ' || char(10) || " + longText + ", NULL, '-', NULL, NULL, NULL, NULL,"
         " NULL, NULL), "
         "(7, 'fails', '2020-01-15', '1', 1, NULL, 'maybe', NULL, NULL, NULL)");
  Target("create table dbo.rt (id int, t nvarchar(max), d datetime2, n decimal(20,4), r float, b varbinary(max), "
         "f bit, o datetimeoffset, vc varchar(50), m money)");
  const std::string fields = "id;int;;|t;nvarchar;;|d;datetime2;auto detect;|n;decimal;;|r;float;;|b;varbinary;;|"
                             "f;bit;;|o;datetimeoffset;auto detect;|vc;varchar;;|m;money;;";
  const std::string select = "select id, t, d, n, r, convert(varchar(max), b, 2), f, o, vc, m "
                             "from dbo.rt order by id";
  // What a direct load stores, alike on both write paths.
  Rows stored;
  OnBothPaths("rt", [&] { return TableSession("rt", fields); }, [&](const RunOutcome& direct) {
    ASSERT_EQ(direct.items.at(0).Result, "Partly") << direct.log;
    const Rows landed = TargetRows(select);
    if (!stored.empty()) {
      EXPECT_EQ(landed, stored);
    }
    stored = landed;
  });
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored[0][1], "O'&Brien");
  EXPECT_EQ(stored[2][1], "line1\r\nGO\r\nline2");
  EXPECT_EQ(stored[5][1].size(), 10006u);

  for (const char* encoding : {"", "Unicode", "UTF-8 + BOM"}) {
    SCOPED_TRACE(std::string("encoding ") + encoding);
    Target("delete from dbo.rt");
    const std::string file = dir.File("rt.sql");
    RunOutcome written = RunSession(
        TableSession("rt", fields, "SaveToSqlFile=" + file + "\r\nSqlToSqlEncoding=" + encoding + "\r\n"));
    EXPECT_EQ(written.items.at(0).Result, "Partly") << written.log;
    EXPECT_EQ(written.items.at(0).Records, 6);
    EXPECT_EQ(TargetRows("select count(*) from dbo.rt"), (Rows{{"0"}}));
    const std::string bytes = ReadFileBytes(file);
    if (std::string(encoding).empty()) {
      EXPECT_THAT(bytes, HasSubstr("N'\u6f22\u5b57 \U0001F600 it''s ''&'"));  // UTF-8, no byte-order mark
      EXPECT_THAT(bytes, HasSubstr("convert(decimal(20,4),12.50)"));
      EXPECT_THAT(bytes, HasSubstr("0x00FF"));
      EXPECT_EQ(bytes.substr(0, 6), "insert");
    } else if (std::string(encoding) == "Unicode") {
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    }
    ProcessResult run = RunQuarrow(
        dir, {"sqlite_database=" + SourcePath(), "mssql_server=127.0.0.1", "mssql_port=" + std::to_string(server.Port()),
              "mssql_username=sa", std::string("mssql_password=") + TdsTestServer::kPassword, "mssql_auth=SERVER",
              "mssql_database=master", "dest_sql=" + file, "logfile=" + dir.File("sql.log")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(TargetRows(select), stored);
  }
}

// A tables session of one table samples its values and settles its date formats as one of many
// tables does.
TEST_F(ValueFidelityTest, OneTableOfATablesSessionIsReadAsOneOfMany) {
  const std::vector<Value> values = {{"'03/04/2020'", "2020-04-03"}, {"'25/12/2020'", "2020-12-25"}};
  Tables("d1", "text", "date", values);
  Tables("d2", "text", "date", values);
  for (const char* items : {"d1", "d1,d2"}) {
    SCOPED_TRACE(items);
    const std::string maps = std::string(items) == "d1" ? "-1;d1;d1" : "-1;d1;d1|-1;d2;d2";
    OnBothPaths("d1", [&] {
      Target("delete from dbo.d2");
      return WriteSession("dates.ula", "TableSetToTableSet",
                          "SourceSchema=main\r\nSelectedItems=" + std::string(items) +
                              "\r\nDestSchema=dbo\r\nTableMaps=" + maps + "\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
    }, [&](const RunOutcome& outcome) {
      ASSERT_FALSE(outcome.items.empty());
      RunOutcome first = outcome;
      first.items.resize(1);
      ExpectLanded("d1", values, first);
    });
  }
}

}  // namespace
}  // namespace quarrow::test
