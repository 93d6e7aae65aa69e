// Sessions run from a SQLite file into the TDS test server through the session executor: load
// types, identity and timestamp columns, failing rows, row windows, bad sources and targets, a
// transaction the server rolls back, and a stop request.
#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

#include "base/ULog.h"
#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"
#include "platform/Folders.h"
#include "platform/TextEncoding.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ConvertRunTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    Source("create table people (id integer primary key, name text, born text, score real)");
    Source("insert into people values (1, 'Ann', '2001-02-03', 1.5), (2, 'Bo', '03/04/2002', 2.25), "
           "(3, 'Cy', NULL, NULL), (4, 'Dee', '2004-05-06 07:08:09', -4)");
    Target("create table dbo.people (id int not null primary key, name nvarchar(50), born datetime2, score float)");
    // What an unattended run writes to standard error.
    errors_.Level = kLogError;
    TLog::Global().AddAppender(&errors_);
  }
  void TearDown() override {
    TLog::Global().RemoveAppender(&errors_);
    ConvertFixture::TearDown();
  }
  TMemoryLogAppender errors_;

  // A "TableToTable" session from the source table people to dbo.<table>.
  std::string PeopleSession(const std::string& loadType, const std::string& extra = "",
                            const std::string& table = "people") {
    return WriteSession("people.uld", "TableToTable",
                        "Columns=1|2|3|4\r\nSelectedColumnNames=id|name|born|score\r\nMapColumns=1\r\n"
                        "SourceSchema=main\r\nSourceTable=people\r\nDestSchema=dbo\r\nDestTable=" + table +
                            "\r\nLoadType=" + loadType + "\r\nUpdateKey=id\r\n"
                            "DestFields=id;int;;|name;nvarchar(50);;|born;datetime2;detect per record;|score;float;;\r\n"
                            "ErrorsToAllow=50\r\n" + extra);
  }
};

TEST_F(ConvertRunTest, EachLoadTypeLeavesTheTargetAsExpected) {
  struct Case {
    const char* loadType;
    const char* before;  // target rows before the run
    Rows expected;
  };
  const Case cases[] = {
      {"0", "", {{"1", "Ann"}, {"2", "Bo"}, {"3", "Cy"}, {"4", "Dee"}}},
      {"1", "insert into dbo.people (id, name) values (9, 'Old')", {{"1", "Ann"}, {"2", "Bo"}, {"3", "Cy"}, {"4", "Dee"}}},
      {"2", "insert into dbo.people (id, name) values (2, 'Old'), (9, 'Keep')", {{"2", "Bo"}, {"9", "Keep"}}},
      {"3", "insert into dbo.people (id, name) values (2, 'Old'), (9, 'Keep')",
       {{"1", "Ann"}, {"2", "Bo"}, {"3", "Cy"}, {"4", "Dee"}, {"9", "Keep"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loadType);
    Target("delete from dbo.people");
    if (*c.before) Target(c.before);
    RunOutcome outcome = RunSession(PeopleSession(c.loadType));
    ASSERT_TRUE(outcome.executed);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
    EXPECT_EQ(TargetRows("select id, name from dbo.people order by id"), c.expected);
  }
  EXPECT_EQ(TargetRows("select born, score from dbo.people where id in (2, 3) order by id"),
            (Rows{{"2002-03-04 00:00:00.0000000", "2.25"}, {"<null>", "<null>"}}));
}

TEST_F(ConvertRunTest, LogShowsTheItemAndTotals) {
  RunOutcome outcome = RunSession(PeopleSession("0"));
  EXPECT_THAT(outcome.log, HasSubstr("Start Convert\n"));
  EXPECT_THAT(outcome.log, HasSubstr("From Table: "));
  EXPECT_THAT(outcome.log, HasSubstr("4 records    Elapsed: 00:00:0"));
  EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: 4\nEnd Convert\n"));
  // A one-item session prints no summary block.
  EXPECT_THAT(outcome.log, Not(HasSubstr("Total 1 tables")));
  EXPECT_EQ(outcome.totalConverted, 4);
}

TEST_F(ConvertRunTest, QuerySessionConvertsTheQueryResult) {
  std::string path = WriteSession("adults.ulq", "QueryToTable",
                                  "Sql=select id, upper(name) as name from people where id > 2\r\n"
                                  "DestSchema=dbo\r\nDestTable=people\r\nLoadType=0\r\n"
                                  "DestFields=id;int;;|name;nvarchar(50);;\r\nErrorsToAllow=0\r\n");
  RunOutcome outcome = RunSession(path);
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select id, name from dbo.people order by id"), (Rows{{"3", "CY"}, {"4", "DEE"}}));
}

TEST_F(ConvertRunTest, IdentityValuesAreKept) {
  Target("create table dbo.tagged (id int identity(1,1) primary key, name nvarchar(50))");
  std::string path = WriteSession("tagged.uld", "TableToTable",
                                  "Columns=1|2\r\nSelectedColumnNames=id|name\r\nSourceSchema=main\r\n"
                                  "SourceTable=people\r\nDestSchema=dbo\r\nDestTable=tagged\r\nLoadType=0\r\n"
                                  "DestFields=id;int;;|name;nvarchar(50);;\r\n");
  Source("update people set id = id * 10");
  RunOutcome outcome = RunSession(path);
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select id from dbo.tagged order by id"), (Rows{{"10"}, {"20"}, {"30"}, {"40"}}));
}

TEST_F(ConvertRunTest, TimestampTableIsRefusedAndTheItemFails) {
  Target("create table dbo.stamped (id int, name nvarchar(50), ts timestamp)");
  std::string path = WriteSession("stamped.uld", "TableToTable",
                                  "Columns=1|2\r\nSelectedColumnNames=id|name\r\nSourceSchema=main\r\n"
                                  "SourceTable=people\r\nDestSchema=dbo\r\nDestTable=stamped\r\nLoadType=0\r\n");
  RunOutcome outcome = RunSession(path);
  EXPECT_TRUE(outcome.executed);
  EXPECT_EQ(outcome.items.at(0).Result, "Failed");
  EXPECT_THAT(outcome.log, HasSubstr("Convert Failed\nConvertSessionExecutor.Convert GridDataConverter.Execute Exception\n"
                                     "Cannot insert an explicit value into a timestamp column."));
  EXPECT_EQ(TargetRows("select count(*) from dbo.stamped"), (Rows{{"0"}}));
}

TEST_F(ConvertRunTest, FailedRowsGoToTheBadFileAndTheItemIsPartly) {
  Source("insert into people values (5, 'Eve', 'not a date', 1), (6, 'Fay', '2006-06-06', 2)");
  RunOutcome outcome = RunSession(PeopleSession("0"));
  ASSERT_EQ(outcome.items.size(), 1u);
  EXPECT_EQ(outcome.items[0].Result, "Partly");
  EXPECT_EQ(outcome.items[0].Records, 5);
  EXPECT_THAT(outcome.log, HasSubstr("Write Data Error, at:  Row 5\nCol: 0  Value: 5  Length: 1\nCol: 1  Value: Eve  "
                                     "Length: 3\nCol: 2  Value: not a date  Length: 10\n"));
  EXPECT_THAT(outcome.log, HasSubstr("Conversion failed when converting date and/or time from character string."));
  EXPECT_THAT(outcome.log, HasSubstr("5 records    Elapsed: "));
  EXPECT_THAT(outcome.log, HasSubstr(".  1 rows can not convert."));
  EXPECT_THAT(outcome.log, HasSubstr("Please see the Bad File: "));
  EXPECT_EQ(TargetRows("select id from dbo.people order by id"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"6"}}));
  std::string badFile = MyDocumentsFolder() + "/Quarrow/people_bad.csv";
  EXPECT_THAT(outcome.log, HasSubstr("Please see the Bad File: " + badFile + "."));
  EXPECT_THAT(ReadBytes(badFile), HasSubstr("\"5\",\"Eve\",\"not a date\",\"1\""));
  EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: 5"));
}

TEST_F(ConvertRunTest, ErrorLimitStopsTheRun) {
  for (int i = 10; i < 20; ++i) {
    Source("insert into people values (" + std::to_string(i) + ", 'x', 'bad date', 0)");
  }
  Source("insert into people values (30, 'after', '2001-01-01', 0)");
  std::string path = PeopleSession("0");
  std::string text = ReadBytes(path);
  text.replace(text.find("ErrorsToAllow=50\r\n"), 18, "ErrorsToAllow=3\r\n");
  WriteBytes(path, text);
  // One statement per row stops before the record after the fourth failure; bulk batches find
  // the failures when a batch is sent and drop the rows after the fourth, also those of the next
  // batch, read while the failing one was in flight: the same rows land.
  struct Case {
    int batchRows;
    bool overlap;
  };
  for (const Case& c : {Case{0, false}, Case{5, false}, Case{5, true}, Case{2, true}, Case{1, true}}) {
    SCOPED_TRACE(std::to_string(c.batchRows) + (c.overlap ? " overlapped" : ""));
    TDBImportSettings::Instance().BulkBatchRows = c.batchRows;
    TDBImportSettings::Instance().OverlapBatches = c.overlap;
    Target("delete from dbo.people");
    RunOutcome outcome = RunSession(path);
    EXPECT_EQ(outcome.items.at(0).Result, "Partly");
    EXPECT_EQ(outcome.items.at(0).Records, 4);
    EXPECT_THAT(outcome.log, HasSubstr("Maxinum error count (3) exceeded. "));
    EXPECT_THAT(outcome.log, HasSubstr("4 records    Elapsed: "));
    EXPECT_EQ(TargetRows("select count(*) from dbo.people"), (Rows{{"4"}}));
  }
}

TEST_F(ConvertRunTest, PartModeConvertsTheRowWindow) {
  RunOutcome outcome = RunSession(PeopleSession("0", "LoadRowsType=Part\r\nSkipRows=1\r\nLoadRows=2\r\n"));
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select id from dbo.people order by id"), (Rows{{"2"}, {"3"}}));

  outcome = RunSession(PeopleSession("1", "LoadRowsType=Part\r\nSkipRows=4\r\nLoadRows=2\r\n"));
  EXPECT_EQ(outcome.items.at(0).Result, "Failed");
  EXPECT_THAT(outcome.log, HasSubstr("Error: Skip rows (4) >= Total rows (4)"));
}

TEST_F(ConvertRunTest, BadSourcesAndTargetsFailTheItemWithAClearMessage) {
  struct Case {
    const char* name;
    std::function<std::string()> session;
    const char* message;
  };
  const Case cases[] = {
      {"missing source table",
       [&] {
         Source("drop table if exists gone");
         std::string p = PeopleSession("0");
         std::string t = ReadBytes(p);
         t.replace(t.find("SourceTable=people"), 18, "SourceTable=gone");
         WriteBytes(p, t);
         return p;
       },
       "gone"},
      {"missing destination table", [&] { return PeopleSession("0", "", "nowhere"); }, "The destination table dbo.nowhere does not exist"},
      {"destination lacks a mapped column",
       [&] {
         Target("create table dbo.narrow (id int)");
         return PeopleSession("0", "", "narrow");
       },
       "The destination table narrow has no column \"name\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome outcome = RunSession(c.session());
    EXPECT_TRUE(outcome.executed);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Failed") << outcome.log;
    EXPECT_THAT(outcome.log, HasSubstr("Convert Failed\n"));
    EXPECT_THAT(outcome.log, HasSubstr(c.message));
  }
}

TEST_F(ConvertRunTest, RowsOfATransactionTheServerRolledBackAreWrittenAgain) {
  for (int i = 10; i < 40; ++i) Source("insert into people values (" + std::to_string(i) + ", 'n', NULL, 0)");
  // The seventh statement after this one is chosen as a deadlock victim: the server rolls back
  // the open transaction, which holds the rows written so far.
  Target("DBCC TDSTEST_DEADLOCK(7)");
  RunOutcome outcome = RunSession(PeopleSession("0"));
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(outcome.totalConverted, 34);
  EXPECT_EQ(TargetRows("select count(*) from dbo.people"), (Rows{{"34"}}));
}

// What the log says is stored after an item failed: "<n> rows of this item are stored, up to
// record <r>", or "No rows ...", then the records of which it is unknown, if any.
struct StoredReport {
  int rows = -1;
  int uncertainFrom = 0;
  int uncertainTo = 0;
};

StoredReport ParseStoredReport(const std::string& log) {
  StoredReport report;
  std::smatch m;
  if (std::regex_search(log, m, std::regex("(\\d+) rows? of this item (?:is|are) stored, up to record \\d+"))) {
    report.rows = std::stoi(m[1]);
  } else if (log.find("No rows of this item are stored") != std::string::npos) {
    report.rows = 0;
  }
  if (std::regex_search(log, m, std::regex("whether records? (\\d+)(?: to (\\d+))? (?:is|are) stored is unknown"))) {
    report.uncertainFrom = std::stoi(m[1]);
    report.uncertainTo = m[2].matched ? std::stoi(m[2]) : report.uncertainFrom;
  }
  return report;
}

TEST_F(ConvertRunTest, ALostConnectionFailsTheItemAndSaysWhatIsStored) {
  Source("with recursive n(i) as (select 10 union all select i + 1 from n where i < 2009) "
         "insert into people select i, 'n', null, 0 from n");
  auto fresh = std::make_unique<TUniConnection>();
  fresh->ProviderName = "SQL Server";
  PointAtTestServer(*fresh, server);
  fresh->Open();
  auto runLosingTheConnectionAt = [&](int disconnectAt) {
    fresh->ExecSQL("delete from dbo.people");
    std::filesystem::remove(dir.File("people.uld.log"));  // the report of this run only
    if (!TargetConnection().Connected()) TargetConnection().Open();
    Target("DBCC TDSTEST_DISCONNECT(" + std::to_string(disconnectAt) + ")");
    errors_.Clear();
    RunOutcome outcome = RunSession(PeopleSession("0"));
    TargetConnection().Close();
    return outcome;
  };
  struct Case {
    const char* path;
    int bulkBatchRows;
    bool direct;       // Append batches straight into the table where the probe allows
    int disconnectAt;  // data-changing statements from now
    const char* stored;
  };
  // Row path: the statement writing record 1,500 loses the connection; the first 1,000 rows were
  // committed, the next 499 were in the open transaction. Staging path in batches of 1,000 on one
  // connection: after the probe row (copy, delete) and the first batch (delete, copy, insert),
  // the statement emptying the staging table for the second batch loses it; the second batch and
  // the four records read after it are not stored. Straight in: after the staging probe (copy,
  // delete), the direct probe (four rows by statement, one bulk copy) and the first batch's copy,
  // the second batch's copy loses it.
  for (const Case& c :
       {Case{"row path", 0, false, 1500,
             "1000 rows of this item are stored, up to record 1000; records 1001 to 1500 are not stored."},
        Case{"staging", 1000, false, 6,
             "1000 rows of this item are stored, up to record 1000; records 1001 to 2004 are not stored."},
        Case{"straight in", 1000, true, 9, "1000 rows of this item are stored, up to record 1000;"}}) {
    SCOPED_TRACE(c.path);
    TDBImportSettings::Instance().BulkBatchRows = c.bulkBatchRows;
    TDBImportSettings::Instance().DirectBulkCopy = c.direct;
    TDBImportSettings::Instance().OverlapBatches = false;
    RunOutcome outcome = runLosingTheConnectionAt(c.disconnectAt);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Failed") << outcome.log;
    EXPECT_EQ(outcome.items[0].Records, 1000);
    EXPECT_EQ(outcome.totalConverted, 1000);
    EXPECT_THAT(outcome.log, HasSubstr(c.stored));
    EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: 1000\n"));
    EXPECT_THAT(errors_.GetText(), HasSubstr(c.stored));
    EXPECT_EQ(Query(*fresh, "select count(*) from dbo.people"), (Rows{{"1000"}}));
  }
  // Batches taking turns on two connections: whichever connection a statement loses, no row is
  // written twice and the rows reported stored are in the table. A lost second connection while
  // its batch is staged costs nothing (the batch goes row by row on the first); while its batch
  // is applied, whether the server stored it is unknown: the report says so.
  // Through the staging table a run sends 17 data-changing statements, straight in 12.
  TDBImportSettings::Instance().BulkBatchRows = 500;
  TDBImportSettings::Instance().OverlapBatches = true;
  for (int turn = 0; turn < 11 + 9; ++turn) {
    const bool direct = turn >= 11;
    const int disconnectAt = 4 + (direct ? turn - 11 : turn);
    TDBImportSettings::Instance().DirectBulkCopy = direct;
    SCOPED_TRACE(std::to_string(disconnectAt) + (direct ? " straight in" : " staging"));
    RunOutcome outcome = runLosingTheConnectionAt(disconnectAt);
    ASSERT_EQ(outcome.items.size(), 1u);
    const int stored = std::stoi(Query(*fresh, "select count(*) from dbo.people").at(0).at(0));
    if (outcome.items[0].Result == "Success") {
      EXPECT_EQ(stored, 2004);
      EXPECT_EQ(outcome.totalConverted, 2004);
      continue;
    }
    EXPECT_EQ(outcome.items[0].Result, "Failed") << outcome.log;
    const StoredReport report = ParseStoredReport(outcome.log);
    ASSERT_GE(report.rows, 0) << outcome.log;
    EXPECT_EQ(outcome.totalConverted, report.rows);
    EXPECT_GE(stored, report.rows) << outcome.log;
    const int uncertain = report.uncertainTo > 0 ? report.uncertainTo - report.uncertainFrom + 1 : 0;
    EXPECT_LE(stored, report.rows + uncertain) << outcome.log;
    // Whole batches, read before the failure: nothing is written after it.
    EXPECT_EQ(stored % 500, 0) << stored;
  }
}

TEST_F(ConvertRunTest, StopEndsTheItemAsPartly) {
  for (int i = 10; i < 40; ++i) Source("insert into people values (" + std::to_string(i) + ", 'n', NULL, 0)");
  RunOutcome outcome = RunSession(PeopleSession("0"), [](TConvertSessionExecutor& executor) {
    executor.Converter().ProcessMessages = [&executor] {
      if (executor.Converter().RecordsInLoop == 9) executor.Stop();
    };
  });
  EXPECT_EQ(outcome.items.at(0).Result, "Partly");
  EXPECT_THAT(outcome.log, HasSubstr("Stopped\n"));
  EXPECT_EQ(TargetRows("select count(*) from dbo.people"), (Rows{{"10"}}));
}

}  // namespace
}  // namespace quarrow::test

namespace quarrow::test {
namespace {

TEST_F(ConvertRunTest, SqlFileOutputInEachEncoding) {
  Source("update people set name = '漢字 ''q''' where id = 1");
  struct Case {
    const char* encoding;
    std::string mark;
    TextEncoding detected;
  };
  const Case cases[] = {
      {"ANSI", "", TextEncoding::Utf8},
      {"UTF-8", "", TextEncoding::Utf8},
      {"UTF-8 + BOM", "\xEF\xBB\xBF", TextEncoding::Utf8Bom},
      {"Unicode", "\xFF\xFE", TextEncoding::Utf16LE},
      {"Unicode Big Endian", "\xFE\xFF", TextEncoding::Utf16BE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    std::string sqlFile = dir.File(std::string("out ") + c.encoding + ".sql");
    RunOutcome outcome = RunSession(PeopleSession("1", "SaveToSqlFile=" + sqlFile + "\r\nSqlToSqlEncoding=" +
                                                           c.encoding + "\r\n"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    std::string bytes = ReadBytes(sqlFile);
    EXPECT_EQ(bytes.substr(0, c.mark.size()), c.mark);
    DecodedText decoded = DecodeText(bytes);
    if (!c.mark.empty()) {
      EXPECT_EQ(decoded.encoding, c.detected);
    }
    EXPECT_THAT(decoded.text, HasSubstr("delete from [dbo].[people];\r\n"));
    EXPECT_THAT(decoded.text, HasSubstr("N'漢字 ''q'''"));
    EXPECT_THAT(decoded.text, HasSubstr("convert(datetime2,'2001-02-03')"));
  }
  // Nothing reached the target table.
  EXPECT_EQ(TargetRows("select count(*) from dbo.people"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace quarrow::test
