// Append batches go by bulk copy straight into the destination, each column in its own type.
// The same rows loaded through the staging table, straight in, and one statement per row must
// store the same bytes, fail the same rows with the same bad-row file, and count alike: over
// every destination type, with NULLs, empty texts, limits, values SQL Server rounds, and values
// it refuses.
#include <gmock/gmock.h>

#include <cstdio>
#include <algorithm>
#include <functional>

#include "base/ULog.h"
#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Column {
  const char* name;
  const char* type;  // of the destination column
  const char* kind;  // as the field map names it
  // Source values (SQL literals) of the rows every path stores, the same number for each column.
  std::vector<const char*> good;
  // Values SQL Server (or the value rules) refuses: each fails a row of its own.
  std::vector<const char*> bad;
};

const std::vector<Column> kColumns = {
    {"ti", "tinyint", "tinyint", {"'0'", "'255'", "'17'", "'+1'"}, {"'256'", "'x'"}},
    {"si", "smallint", "smallint", {"'-32768'", "'32767'", "'0'", "'1e3'"}, {"'32768'"}},
    {"i", "int", "int", {"'-2147483648'", "'2147483647'", "'(12)'", "'7'"}, {"'2147483648'", "'1.5'"}},
    {"bi", "bigint", "bigint", {"'-9223372036854775808'", "'9223372036854775807'", "'0'", "'42'"},
     {"'9223372036854775808'"}},
    {"b", "bit", "bit", {"'true'", "'0'", "'yes'", "'1'"}, {"'maybe'"}},
    {"f", "float", "float", {"'0.1'", "'-1.7976931348623157e308'", "'1e-400'", "'4.9e-324'"}, {"'1e400'"}},
    {"r", "real", "real", {"'0.1'", "'3.4e38'", "'-1.5e-45'", "'16777217'"}, {"'3.5e38'"}},
    {"d", "decimal(10,2)", "decimal", {"'12345678.994'", "'-0.005'", "'99999999.994'", "'0'"},
     {"'99999999.995'", "'abc'"}},
    {"n", "numeric(38,0)", "numeric", {"'-99999999999999999999999999999999999999'", "'0.5'", "'-0.5'", "'1e37'"},
     {"'1e38'"}},
    {"m", "money", "money", {"'922337203685477.5807'", "'-922337203685477.5808'", "'1.23456'", "'0'"},
     {"'922337203685477.5808'"}},
    {"sm", "smallmoney", "smallmoney", {"'214748.3647'", "'-214748.3648'", "'0.00005'", "'-0.00005'"},
     {"'214748.3648'"}},
    {"nv", "nvarchar(5)", "nvarchar", {"'漢字😀'", "'abcde'", "'abcd   '", "'Ünï'"}, {"'abcdef'"}},
    {"nc", "nchar(3)", "nchar", {"'ab'", "'abc'", "'x'", "'é'"}, {"'abcd'"}},
    {"nm", "nvarchar(max)", "nvarchar",
     {"substr(replace(hex(zeroblob(3000)), '0', 'y'), 1, 5000)", "'a'", "'😀'", "' '"}, {}},
    {"vc", "varchar(10)", "varchar", {"'café'", "'déjà vu'", "'€uro'", "'ā'"}, {"'abcdefghijk'"}},
    {"ch", "char(4)", "char", {"'ab'", "'abcd'", "'é'", "'x'"}, {"'abcde'"}},
    {"bn", "binary(4)", "binary", {"x'01020304'", "x'01'", "x'ff'", "x'00'"}, {"x'0102030405'"}},
    {"vb", "varbinary(max)", "varbinary", {"x'00ff'", "zeroblob(10000)", "x'01'", "x'7f'"}, {}},
    {"g", "uniqueidentifier", "uniqueidentifier",
     {"'6F9619FF-8B86-D011-B42D-00C04FC964FF'", "'{6f9619ff-8b86-d011-b42d-00c04fc964ff}'",
      "'00000000-0000-0000-0000-000000000000'", "'ffffffff-ffff-ffff-ffff-ffffffffffff'"},
     {"'not-a-guid'"}},
    {"dtm", "datetime", "datetime",
     {"'2024-02-29 23:59:59.997'", "'1753-01-01 00:00:00'", "'2020-12-31 23:59:59.999'", "'2020-01-05 10:30:15.128'"},
     {"'1752-12-31'", "'2020-02-30'"}},
    {"dt", "date", "date", {"'2024-02-29'", "'0001-01-01'", "'9999-12-31'", "'05/01/2024'"}, {"'2023-02-29'"}},
    {"d2", "datetime2(3)", "datetime2",
     {"'2024-02-29 23:59:59.9995'", "'0001-01-01 00:00:00'", "'9999-12-31 23:59:59.999'",
      "'2020-01-05T10:20:30.1234567'"},
     {"'9999-12-31 23:59:59.9999'"}},
    {"tm", "time(7)", "time", {"'23:59:59.9999999'", "'00:00:00'", "'12:34:56.5'", "'10:30'"}, {"'25:00'"}},
    // The large-value types of old: texts past varchar(8000), code page 1252 and beyond it (which
    // the server maps by a best fit of its own), bytes past 8000.
    {"tx", "text", "text",
     {"'café'", "substr(replace(hex(zeroblob(5000)), '0', 'z'), 1, 9000)", "'ā €'", "' '"}, {}},
    {"ntx", "ntext", "ntext",
     {"'漢字😀'", "substr(replace(hex(zeroblob(3000)), '0', 'y'), 1, 5000)", "'a'", "'é '"}, {}},
    {"img", "image", "image", {"x'00ff'", "zeroblob(10000)", "x'01'", "x'7f00'"}, {}},
    // Minutes: 29.998 s rounds down, 29.999 s up (to the next day here); the type's last minute;
    // before 1900 and past its last minute refused.
    {"sdt", "smalldatetime", "smalldatetime",
     {"'2024-02-29 23:59:29.998'", "'2079-06-06 23:59:29'", "'1900-01-01 00:00:00'", "'2024-02-29 23:59:29.999'"},
     {"'2079-06-06 23:59:30'", "'1899-12-31 23:59:00'"}},
};

bool HoldsBytes(const Column& c) {
  const std::string kind = c.kind;
  return kind.find("binary") != std::string::npos || kind == "image";
}

class DirectPathTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    engineLog_.Level = kLogInfo;
    TLog::Global().AddAppender(&engineLog_);
  }
  void TearDown() override {
    TLog::Global().RemoveAppender(&engineLog_);
    ConvertFixture::TearDown();
  }

  struct Load {
    RunOutcome outcome;
    Rows stored;
    std::string bad;
    std::string engineLog;
  };
  // `prefill`: rows the target holds before the load (Update, Upsert).
  Load LoadWith(const std::string& session, const std::string& table, const std::string& select, int batchRows,
                bool direct, const std::string& prefill = "") {
    Target("delete from dbo." + table);
    if (!prefill.empty()) Target(prefill);
    const std::string badFile = MyDocumentsFolder() + "/Quarrow/" + table + "_bad.csv";
    std::remove(badFile.c_str());
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    TDBImportSettings::Instance().DirectBulkCopy = direct;
    engineLog_.Clear();
    Load load;
    load.outcome = RunSession(session);
    load.stored = TargetRows(select);
    // Rows the value rules refuse are reported as they are read, rows the server refuses once
    // their batch is settled: the same rows, in another order.
    std::string text = FileExists(badFile) ? ReadBytes(badFile) : "";
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> bad = SplitLines(text);
    std::sort(bad.begin(), bad.end());
    load.bad = JoinStrings(bad, "\n");
    load.engineLog = engineLog_.GetText();
    return load;
  }

  // A source and destination table "typed" with a column of every type.
  struct TypedTable {
    std::string fields;  // the session's DestFields
    std::string select;  // the stored rows, comparable bytes for bytes
    int rows = 0;
    int badRows = 0;
  };
  TypedTable MakeTypedTable() {
    std::string sourceColumns = "id integer", targetColumns = "id int", fields = "id;int;;", select = "id";
    for (const Column& c : kColumns) {
      sourceColumns += std::string(", ") + c.name + (HoldsBytes(c) ? " blob" : " text");
      targetColumns += std::string(", ") + c.name + " " + c.type;
      const bool date = std::string(c.type).find("date") != std::string::npos || std::string(c.kind) == "time";
      fields += std::string("|") + c.name + ";" + c.kind + ";" + (date ? "detect per record" : "") + ";";
      // Compared as stored, bytes for bytes where SQL Server shows them (floating point values read
      // back in the shortest digits that tell them apart).
      const bool floating = std::string(c.kind) == "float" || std::string(c.kind) == "real";
      select += std::string(", ") + c.name + ", " +
                (floating ? std::string("null") : "convert(varbinary(max), " + std::string(c.name) + ")");
    }
    Source("create table typed (" + sourceColumns + ")");
    Target("create table dbo.typed (" + targetColumns + ")");
    int id = 0;
    auto insert = [&](const std::function<std::string(const Column&)>& value) {
      std::string row = std::to_string(++id);
      for (const Column& c : kColumns) row += ", " + value(c);
      Source("insert into typed values (" + row + ")");
    };
    // Rows 1 to 4 the good values, 5 empty values, 6 NULLs, then one row per refused value.
    for (size_t k = 0; k < kColumns[0].good.size(); ++k) insert([&](const Column& c) { return c.good[k]; });
    insert([](const Column& c) {
      // SQL Server refuses an empty uniqueidentifier on every path.
      if (std::string(c.kind) == "uniqueidentifier") return std::string("NULL");
      return HoldsBytes(c) ? std::string("x''") : std::string("''");
    });
    insert([](const Column&) { return std::string("NULL"); });
    int badRows = 0;
    for (const Column& bad : kColumns) {
      for (const char* value : bad.bad) {
        insert([&](const Column& c) { return &c == &bad ? std::string(value) : std::string("NULL"); });
        ++badRows;
      }
    }
    return {fields, "select " + select + " from dbo.typed order by id", id, badRows};
  }

  TMemoryLogAppender engineLog_;
};

TEST_F(DirectPathTest, EveryDestinationTypeStoresWhatTheStagingAndRowPathsStore) {
  const TypedTable t = MakeTypedTable();
  const int id = t.rows, badRows = t.badRows;
  const std::string& select = t.select;
  const std::string session =
      WriteSession("typed.uld", "TableToTable",
                   "SourceSchema=main\r\nSourceTable=typed\r\nDestSchema=dbo\r\nDestTable=typed\r\nLoadType=0\r\n"
                   "DestFields=" + t.fields + "\r\nErrorsToAllow=1000\r\n");

  // Batches of two: the good rows go straight in, the empty values through the staging table,
  // the refused values row by row.
  const Load direct = LoadWith(session, "typed", select, 2, true);
  EXPECT_THAT(direct.engineLog, HasSubstr("batches go by bulk copy straight into [dbo].[typed]"));
  // The item's own log says it too, for whoever reads a run's log file.
  EXPECT_THAT(direct.outcome.log, HasSubstr("Batches go by bulk copy straight into [dbo].[typed]"));
  const Load staged = LoadWith(session, "typed", select, 2, false);
  EXPECT_THAT(staged.engineLog, Not(HasSubstr("straight into")));
  const Load rows = LoadWith(session, "typed", select, 0, false);
  for (const Load* other : {&staged, &rows}) {
    EXPECT_EQ(direct.stored, other->stored);
    EXPECT_EQ(direct.bad, other->bad);
    ASSERT_EQ(other->outcome.items.size(), 1u);
    EXPECT_EQ(direct.outcome.items.at(0).Result, other->outcome.items[0].Result);
    EXPECT_EQ(direct.outcome.items.at(0).Records, other->outcome.items[0].Records);
  }
  EXPECT_EQ(direct.outcome.items.at(0).Records, id - badRows) << direct.outcome.log;
  ASSERT_EQ(direct.stored.size(), static_cast<size_t>(id - badRows));
  // A few values whose conversion has something to decide, as SQL Server decides it.
  const Rows& s = direct.stored;
  auto at = [&](size_t row, const char* name) {
    for (size_t c = 0; c < kColumns.size(); ++c) {
      if (std::string(kColumns[c].name) == name) return s[row][1 + 2 * c];
    }
    return std::string("?");
  };
  EXPECT_EQ(at(0, "d"), "12345678.99");
  EXPECT_EQ(at(1, "d"), "-0.01");
  EXPECT_EQ(at(2, "dtm"), "2021-01-01 00:00:00.0000000");
  EXPECT_EQ(at(3, "dtm"), "2020-01-05 10:30:15.1270000");
  EXPECT_EQ(at(0, "d2"), "2024-03-01 00:00:00.0000000");
  EXPECT_EQ(at(1, "n"), "1");
  EXPECT_EQ(at(0, "nc"), "ab ");
  EXPECT_EQ(at(4, "nv"), "");
  EXPECT_EQ(at(5, "nv"), "<null>");
  EXPECT_EQ(at(0, "sdt"), "2024-02-29 23:59:00.0000000");
  EXPECT_EQ(at(1, "sdt"), "2079-06-06 23:59:00.0000000");
  EXPECT_EQ(at(3, "sdt"), "2024-03-01 00:00:00.0000000");
  EXPECT_EQ(at(1, "tx").size(), 9000u);
  EXPECT_EQ(at(4, "img"), "");
}

TEST_F(DirectPathTest, UpdateAndUpsertThroughATypedStagingTableStoreWhatTheOtherPathsStore) {
  // Keys 1, 3 and 5 are in the target already, with NULLs in every other column; 1000 is not
  // among the rows read and stays as it is.
  const TypedTable t = MakeTypedTable();
  const std::string prefill = "insert into dbo.typed (id) values (1), (3), (5), (1000)";
  for (const char* load : {"2", "3"}) {
    const bool upsert = std::string(load) == "3";
    SCOPED_TRACE(upsert ? "Upsert" : "Update");
    const std::string session = WriteSession(
        "typed.uld", "TableToTable",
        "UpdateKey=id\r\nSourceSchema=main\r\nSourceTable=typed\r\nDestSchema=dbo\r\nDestTable=typed\r\nLoadType=" +
            std::string(load) + "\r\nDestFields=" + t.fields + "\r\nErrorsToAllow=1000\r\n");
    const Load typed = LoadWith(session, "typed", t.select, 2, true, prefill);
    EXPECT_THAT(typed.engineLog, HasSubstr("batches go through a staging table typed like [dbo].[typed]"));
    EXPECT_THAT(typed.outcome.log, HasSubstr("Batches go through a staging table typed like [dbo].[typed]"));
    const Load staged = LoadWith(session, "typed", t.select, 2, false, prefill);
    EXPECT_THAT(staged.engineLog, Not(HasSubstr("typed like")));
    const Load rows = LoadWith(session, "typed", t.select, 0, false, prefill);
    for (const Load* other : {&staged, &rows}) {
      EXPECT_EQ(typed.stored, other->stored);
      EXPECT_EQ(typed.bad, other->bad);
      ASSERT_EQ(other->outcome.items.size(), 1u);
      EXPECT_EQ(typed.outcome.items.at(0).Result, other->outcome.items[0].Result);
      EXPECT_EQ(typed.outcome.items.at(0).Records, other->outcome.items[0].Records);
    }
    ASSERT_EQ(typed.stored.size(), upsert ? static_cast<size_t>(t.rows - t.badRows + 1) : 4u) << typed.outcome.log;
    // Row 1 took the first good values; 1000 kept its NULLs.
    EXPECT_EQ(typed.stored.front().at(0), "1");
    EXPECT_NE(typed.stored.front().at(2), "<null>");
    EXPECT_EQ(typed.stored.back().at(0), "1000");
    EXPECT_EQ(typed.stored.back().at(2), "<null>");
  }
}

TEST_F(DirectPathTest, ATypedStagingTableHoldsOnlyTheLoadedColumnsAndComparesKeysInTheTargetsCollation) {
  // The target has columns the session does not load, one of a type bulk copy cannot send; the
  // key is a text whose letter case the target's collation ignores: "abc" and "ABC" in one batch
  // are one key, applied in order (the later row wins), as one statement per row would.
  Source("create table part (code text, v text)");
  Source("insert into part values ('abc', 'first'), ('new', 'n'), ('ABC', 'second'), ('zz', 'z')");
  Target("create table dbo.part (n int identity primary key, code varchar(10), v nvarchar(10), "
         "at datetimeoffset, note nvarchar(10) default N'kept')");
  for (const char* load : {"2", "3"}) {
    const bool upsert = std::string(load) == "3";
    SCOPED_TRACE(upsert ? "Upsert" : "Update");
    const std::string session = WriteSession(
        "part.uld", "TableToTable",
        "UpdateKey=code\r\nSourceSchema=main\r\nSourceTable=part\r\nDestSchema=dbo\r\nDestTable=part\r\nLoadType=" +
            std::string(load) + "\r\nDestFields=code;varchar;;|v;nvarchar;;\r\nErrorsToAllow=0\r\n");
    const std::string select = "select code, v, note from dbo.part order by code";
    const std::string prefill = "insert into dbo.part (code, v, note) values ('Abc', N'old', N'mine'), ('zz', N'old', N'z')";
    const Load typed = LoadWith(session, "part", select, 10, true, prefill);
    EXPECT_THAT(typed.engineLog, HasSubstr("batches go through a staging table typed like [dbo].[part]"));
    const Load rows = LoadWith(session, "part", select, 0, false, prefill);
    EXPECT_EQ(typed.stored, rows.stored);
    EXPECT_EQ(typed.outcome.items.at(0).Records, rows.outcome.items.at(0).Records);
    const Rows expected = upsert ? Rows{{"ABC", "second", "mine"}, {"new", "n", "kept"}, {"zz", "z", "z"}}
                                 : Rows{{"Abc", "second", "mine"}, {"zz", "z", "z"}};
    EXPECT_EQ(typed.stored, expected) << typed.outcome.log;
  }
}

TEST_F(DirectPathTest, ANullIntoANotNullColumnFailsOnlyItsRowOnEveryPath) {
  // db-lib describes a NOT NULL int as a fixed-size column, which has no NULL in the bulk-copy
  // stream: such a batch goes by the staging table, whose refusal sends it row by row.
  struct Case {
    const char* type;
    const char* kind;
    const char* value;  // of rows 1, 3 and 5; rows 2 and 4 hold NULL
  };
  const Case cases[] = {{"int not null", "int", "7"},
                        {"nvarchar(10) not null", "nvarchar", "'x'"},
                        {"datetime not null", "datetime", "'2020-01-05 10:30:00'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Source("drop table if exists nn");
    Source("create table nn (id integer, v)");
    for (int id = 1; id <= 5; ++id) {
      Source("insert into nn values (" + std::to_string(id) + ", " + (id % 2 == 1 ? c.value : "null") + ")");
    }
    Target("drop table if exists dbo.nn");
    Target(std::string("create table dbo.nn (id int, v ") + c.type + ")");
    const std::string session = WriteSession(
        "nn.uld", "TableToTable",
        "SourceSchema=main\r\nSourceTable=nn\r\nDestSchema=dbo\r\nDestTable=nn\r\nLoadType=0\r\n"
        "DestFields=id;int;;|v;" + std::string(c.kind) + ";;\r\nErrorsToAllow=10\r\n");
    const std::string select = "select id from dbo.nn order by id";
    const Load direct = LoadWith(session, "nn", select, 100, true);
    const Load staged = LoadWith(session, "nn", select, 100, false);
    EXPECT_EQ(direct.outcome.items.at(0).Result, "Partly") << direct.outcome.log;
    EXPECT_EQ(direct.stored, (Rows{{"1"}, {"3"}, {"5"}}));
    EXPECT_EQ(direct.stored, staged.stored);
    EXPECT_EQ(direct.bad, staged.bad);
    EXPECT_EQ(direct.outcome.items.at(0).Records, staged.outcome.items.at(0).Records);
  }
}

TEST_F(DirectPathTest, TheBulkPathLogsToTheRunsLogger) {
  // Runs at once each log to their own logger: the bulk path's lines (the path chosen, a refused
  // batch written row by row) go there too, never to the global logger.
  Source("create table lg (id integer, v integer)");
  Source("insert into lg values (1, 1), (2, null), (3, 3)");
  Target("create table dbo.lg (id int, v int not null)");
  const std::string session = WriteSession(
      "lg.uld", "TableToTable",
      "SourceSchema=main\r\nSourceTable=lg\r\nDestSchema=dbo\r\nDestTable=lg\r\nLoadType=0\r\n"
      "DestFields=id;int;;|v;int;;\r\nErrorsToAllow=10\r\n");
  TDBImportSettings::Instance().BulkBatchRows = 100;
  TDBImportSettings::Instance().DirectBulkCopy = true;
  engineLog_.Level = kLogDebug;
  TLogger& runLog = TLog::GetLogger("DirectPathTest.run");
  TMemoryLogAppender kept;
  runLog.AddAppender(&kept);
  {
    const std::unique_ptr<TRunContext> application = NewRunContext();
    TRunContext context(application->Databases, application->Settings, runLog);
    std::unique_ptr<TConvertSession> loaded = factory->LoadSession(session, &context);
    TConvertSessionExecutor executor;
    executor.SetSession(loaded.get());
    executor.Execute();
    ASSERT_EQ(executor.Results.size(), 1u);
    EXPECT_EQ(executor.Results[0].Result, "Partly");
  }
  runLog.RemoveAppender(&kept);
  EXPECT_EQ(TargetRows("select id from dbo.lg order by id"), (Rows{{"1"}, {"3"}}));
  EXPECT_THAT(kept.GetText(), HasSubstr("TBulkExecutor: batches go by bulk copy straight into [dbo].[lg]"));
  EXPECT_THAT(kept.GetText(), HasSubstr("TBulkExecutor: the batch was refused, writing it row by row"));
  EXPECT_THAT(engineLog_.GetText(), Not(HasSubstr("TBulkExecutor")));
}

TEST_F(DirectPathTest, EachDirectCopyAsksForTheOneHintThatKeepsItsRowsAsTheRowPathStoresThem) {
  // db-lib sends one bulk-load hint, by name: KEEP_NULLS where a column has a default (a NULL
  // would otherwise take it), else TABLOCK for an empty destination. Either way the rows land as
  // on the staging path.
  struct Case {
    const char* what;
    const char* destination;
    const char* hint;  // of every batch's bulk copy into dbo.hint
  };
  const Case cases[] = {
      {"an empty table", "create table dbo.hint (id int not null primary key, v nvarchar(10))", "TABLOCK"},
      {"a default", "create table dbo.hint (id int not null primary key, v nvarchar(10) default N'dflt')",
       "KEEP_NULLS"},
  };
  Source("create table hint (id integer, v text)");
  Source("insert into hint values (1, 'a'), (2, NULL), (3, NULL), (4, 'd')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target("drop table if exists dbo.hint");
    Target(c.destination);
    const std::string session = WriteSession(
        "hint.uld", "TableToTable",
        "SourceSchema=main\r\nSourceTable=hint\r\nDestSchema=dbo\r\nDestTable=hint\r\nLoadType=0\r\n"
        "DestFields=id;int;;|v;nvarchar;;\r\nErrorsToAllow=0\r\n");
    const std::string select = "select id, v from dbo.hint order by id";
    TargetRows("DBCC TDSTEST_BULKLOADS");
    const Load direct = LoadWith(session, "hint", select, 2, true);
    std::vector<std::string> hints;
    for (const auto& load : TargetRows("DBCC TDSTEST_BULKLOADS")) {
      if (load.at(0) == "dbo.hint") hints.push_back(load.at(1));
    }
    EXPECT_EQ(hints, (std::vector<std::string>{c.hint, c.hint})) << direct.outcome.log;
    EXPECT_EQ(direct.stored, (Rows{{"1", "a"}, {"2", "<null>"}, {"3", "<null>"}, {"4", "d"}}));
    const Load staged = LoadWith(session, "hint", select, 2, false);
    EXPECT_EQ(direct.stored, staged.stored);
  }
}

TEST_F(DirectPathTest, ATypeBulkCopyDoesNotLoadDirectlyKeepsTheRunOnTheStagingPath) {
  // db-lib reads no text form of datetimeoffset: a run with such a column stays on the staging
  // path, and stores what the row statement stores, refusing the same rows.
  Source("create table dto (id integer, at text)");
  Source("insert into dto values (1, '2024-02-29 23:59:29.998'), (2, '2024-02-29 23:59:30 +05:30'), "
         "(3, '9999-12-31 23:59:59.99 -14:00'), (4, '0001-01-01'), (5, NULL), (6, ''), (7, '2024-02-30'), "
         "(8, '2024-01-01 10:00 +15:00'), (9, '2024-02-29T10:20:30.125')");
  Target("create table dbo.dto (id int, at datetimeoffset(2))");
  const std::string session = WriteSession(
      "dto.uld", "TableToTable",
      "SourceSchema=main\r\nSourceTable=dto\r\nDestSchema=dbo\r\nDestTable=dto\r\nLoadType=0\r\n"
      "DestFields=id;int;;|at;datetimeoffset;detect per record;\r\nErrorsToAllow=100\r\n");
  const std::string select = "select id, at from dbo.dto order by id";
  const Load direct = LoadWith(session, "dto", select, 4, true);
  EXPECT_THAT(direct.engineLog, HasSubstr("batches go through a staging table into [dbo].[dto]: bulk copy does not "
                                          "load column at (datetimeoffset) in its own type"));
  const Load staged = LoadWith(session, "dto", select, 4, false);
  const Load rows = LoadWith(session, "dto", select, 0, false);
  for (const Load* other : {&staged, &rows}) {
    EXPECT_EQ(direct.stored, other->stored);
    EXPECT_EQ(direct.bad, other->bad);
    EXPECT_EQ(direct.outcome.items.at(0).Records, other->outcome.items.at(0).Records);
  }
  ASSERT_GE(direct.stored.size(), 3u) << direct.outcome.log;
  EXPECT_EQ(direct.stored[0], (std::vector<std::string>{"1", "2024-02-29 23:59:30.0000000 +00:00"}));
  EXPECT_THAT(direct.bad, HasSubstr("2024-02-30"));
}

}  // namespace
}  // namespace quarrow::test
