// Append and Replace into SQL Server go in bulk batches: the same values land as on the row path,
// and a batch the server refuses is written again row by row so that exactly its bad rows fail.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>

#include "base/ULog.h"
#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"
#include "platform/Folders.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class BulkPathTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    TDBImportSettings::Instance().BulkBatchRows = 4;  // several batches in a few rows
    engineLog_.Level = kLogInfo;
    TLog::Global().AddAppender(&engineLog_);
  }
  void TearDown() override {
    TLog::Global().RemoveAppender(&engineLog_);
    // Every run here went by bulk copy: the staging probe accepted the values.
    EXPECT_THAT(engineLog_.GetText(), Not(HasSubstr("writing one row at a time")));
    ConvertFixture::TearDown();
  }
  TMemoryLogAppender engineLog_;

  // Runs `body` for Update ("2") and Upsert ("3"), set-based in batches of 10 and then one row
  // at a time.
  void ForEachKeyedLoad(const std::function<void(const std::string& load)>& body) {
    for (const char* load : {"2", "3"}) {
      for (int batch : {10, 0}) {
        SCOPED_TRACE(std::string(load) + " batch " + std::to_string(batch));
        TDBImportSettings::Instance().BulkBatchRows = batch;
        body(load);
      }
    }
  }

  // A source table of `rows` values 1, 2, ... and a target table of the same name whose identity
  // column numbers the rows as they arrive.
  static void NumberedRows(const std::string& table, int rows) {
    Source("create table " + table + " (v integer)");
    Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
           ") insert into " + table + " select i from n");
    Target("create table dbo." + table + " (n int identity(1,1), v int)");
  }

  // `keys` go before the defaults: the first occurrence of a key counts.
  std::string Session(const std::string& table, const std::string& fields, const std::string& load = "0",
                      const std::string& keys = "") {
    return WriteSession(table + ".uld", "TableToTable",
                        keys + "SourceSchema=main\r\nSourceTable=" + table + "\r\nDestSchema=dbo\r\nDestTable=" +
                            table + "\r\nLoadType=" + load + "\r\nDestFields=" + fields + "\r\nErrorsToAllow=0\r\n");
  }
};

TEST_F(BulkPathTest, EveryDestinationTypeGetsTheRowPathsValues) {
  Source("create table typed (id integer, t text, d text, tm text, dt text, dec text, n text, c text, b blob, f real, "
         "flag integer)");
  Source("insert into typed values "
         "(1, '漢字 é 😀', '2024-02-29', '23:59:59.1234567', '2024-02-29 23:59:59.1234567', "
         "'12345678901234567890.0123456789', 'Ünï', 'ab', x'00ff', 0.1, 1), "
         "(2, '', '05/01/2024', '00:00:00', '2024-01-05T10:20:30', '-0.5', '', 'x', x'', -1e-300, 0), "
         "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  Target("create table dbo.typed (id int, t nvarchar(max), d date, tm time(7), dt datetime2(7), dec decimal(38,10), "
         "n nvarchar(20), c nchar(2), b varbinary(max), f float, flag bit)");
  const std::string fields =
      "id;int;;|t;nvarchar;;|d;date;detect per record;|tm;time;detect per record;|dt;datetime2;detect per record;|"
      "dec;decimal;;|n;nvarchar;;|c;nchar;;|b;varbinary;;|f;float;;|flag;bit;;";
  RunOutcome outcome = RunSession(Session("typed", fields));
  ASSERT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  Rows bulk = TargetRows("select * from dbo.typed order by id");

  // The same rows through one statement per row.
  Target("delete from dbo.typed");
  TDBImportSettings::Instance().BulkBatchRows = 0;
  outcome = RunSession(Session("typed", fields));
  ASSERT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(bulk, TargetRows("select * from dbo.typed order by id"));
  ASSERT_EQ(bulk.size(), 3u);
  EXPECT_EQ(bulk[0][1], "漢字 é 😀");
  EXPECT_EQ(bulk[0][3], "23:59:59.1234567");
  EXPECT_EQ(bulk[0][4], "2024-02-29 23:59:59.1234567");
  EXPECT_EQ(bulk[0][5], "12345678901234567890.0123456789");
  EXPECT_EQ(bulk[1][1], "");
  EXPECT_EQ(bulk[1][8], "");
  EXPECT_EQ(bulk[2][1], "<null>");
  EXPECT_EQ(bulk[2][8], "<null>");
}

TEST_F(BulkPathTest, OtherDestinationTypesGetTheRowPathsValues) {
  struct Column {
    const char* name;
    const char* type;  // of the destination column
    const char* kind;  // as the field map names it
    const char* value;  // the source text (SQL literal) of row 1; row 2 is empty text, row 3 NULL
  };
  const Column columns[] = {
      {"ti", "tinyint", "tinyint", "'255'"},
      {"si", "smallint", "smallint", "'-32768'"},
      {"bi", "bigint", "bigint", "'9223372036854775807'"},
      {"m", "money", "money", "'922337203685477.5807'"},
      {"sm", "smallmoney", "smallmoney", "'-214748.3648'"},
      {"r", "real", "real", "'-1.5e38'"},
      {"dtm", "datetime", "datetime", "'2024-02-29 23:59:59.997'"},
      {"sdt", "smalldatetime", "smalldatetime", "'2024-02-29 23:59'"},
      {"dto", "datetimeoffset(7)", "datetimeoffset", "'2024-02-29 23:59:59.1234567 +05:30'"},
      {"u", "uniqueidentifier", "uniqueidentifier", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
      {"vc", "varchar(20)", "varchar", "'café déjà'"},
      {"ch", "char(3)", "char", "'ab'"},
      {"vmax", "varchar(max)", "varchar", "'ÀÉÎ long text'"},
      {"bin", "binary(4)", "binary", "x'01020304'"},
      {"num", "numeric(38,0)", "numeric", "'-99999999999999999999999999999999999999'"},
  };
  std::string sourceColumns = "id integer", targetColumns = "id int", fields = "id;int;;", row1 = "1", row2 = "2",
              row3 = "3", select = "id";
  for (const Column& c : columns) {
    const bool bytes = std::string(c.kind) == "binary";
    sourceColumns += std::string(", ") + c.name + (bytes ? " blob" : " text");
    targetColumns += std::string(", ") + c.name + " " + c.type;
    fields += std::string("|") + c.name + ";" + c.kind + ";" +
              (std::string(c.kind).find("date") != std::string::npos ? "detect per record" : "") + ";";
    row1 += std::string(", ") + c.value;
    // Empty values: texts and bytes keep them, numbers and dates read them as NULL; SQL Server
    // refuses an empty uniqueidentifier on either path.
    const bool guid = std::string(c.kind) == "uniqueidentifier";
    row2 += std::string(", ") + (guid ? "NULL" : bytes ? "x''" : "''");
    row3 += ", NULL";
    select += std::string(", ") + c.name;
  }
  Source("create table more (" + sourceColumns + ")");
  Source("insert into more values (" + row1 + "), (" + row2 + "), (" + row3 + ")");
  Target("create table dbo.more (" + targetColumns + ")");
  RunOutcome outcome = RunSession(Session("more", fields));
  ASSERT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  Rows bulk = TargetRows("select " + select + " from dbo.more order by id");

  Target("delete from dbo.more");
  TDBImportSettings::Instance().BulkBatchRows = 0;
  outcome = RunSession(Session("more", fields));
  ASSERT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(bulk, TargetRows("select " + select + " from dbo.more order by id"));
  ASSERT_EQ(bulk.size(), 3u);
  EXPECT_EQ(bulk[0][9], "2024-02-29 23:59:59.1234567 +05:30");
  EXPECT_EQ(bulk[0][11], "café déjà");
  EXPECT_EQ(bulk[0][15], "-99999999999999999999999999999999999999");
  EXPECT_EQ(bulk[1][11], "");
  EXPECT_EQ(bulk[2][11], "<null>");
}

TEST_F(BulkPathTest, ABatchWithBadRowsStoresAllOthers) {
  // Rows 3 and 6 have no date; row 8's quantity is not a whole number, so its batch cannot even be
  // staged as numbers and goes row by row as well.
  Source("create table t (id integer, born text, qty text)");
  for (int i = 1; i <= 10; ++i) {
    std::string born = i == 3 || i == 6 ? "not a date" : "2024-01-0" + std::to_string(i % 9 + 1);
    std::string qty = i == 8 ? "8.5" : std::to_string(i * 10);
    Source("insert into t values (" + std::to_string(i) + ", '" + born + "', '" + qty + "')");
  }
  Target("create table dbo.t (id int, born datetime2, qty int)");
  TDBImportSettings::Instance().BulkBatchRows = 5;  // rows 3 and 6, 8 in different batches
  RunOutcome outcome = RunSession(Session("t", "id;int;;|born;datetime2;yyyy-mm-dd;|qty;int;;"));
  ASSERT_EQ(outcome.items.size(), 1u);
  EXPECT_EQ(outcome.items[0].Result, "Partly");
  EXPECT_EQ(outcome.items[0].Records, 7);
  EXPECT_THAT(outcome.log, HasSubstr("Write Data Error, at:  Row 3\nCol: 0  Value: 3  Length: 1\n"));
  EXPECT_THAT(outcome.log, HasSubstr("Write Data Error, at:  Row 6\n"));
  EXPECT_THAT(outcome.log, HasSubstr("Write Data Error, at:  Row 8\n"));
  EXPECT_THAT(outcome.log, HasSubstr("7 records    Elapsed: "));
  EXPECT_THAT(outcome.log, HasSubstr(".  3 rows can not convert."));
  EXPECT_EQ(TargetRows("select id, qty from dbo.t order by id"),
            (Rows{{"1", "10"}, {"2", "20"}, {"4", "40"}, {"5", "50"}, {"7", "70"}, {"9", "90"}, {"10", "100"}}));
  std::string bad = ReadBytes(MyDocumentsFolder() + "/Quarrow/t_bad.csv");
  EXPECT_THAT(bad, HasSubstr("\"3\",\"not a date\",\"30\""));
  EXPECT_THAT(bad, HasSubstr("\"6\",\"not a date\",\"60\""));
  EXPECT_THAT(bad, HasSubstr("\"8\",\"2024-01-09\",\"8.5\""));
  size_t rows = 0;
  for (size_t at = bad.find("\"\r\n"); at != std::string::npos; at = bad.find("\"\r\n", at + 1)) ++rows;
  EXPECT_EQ(rows, 3u) << bad;
}

TEST_F(BulkPathTest, ARefusedRowReportsItsOwnValuesAsRead) {
  // Batches of one row reuse the rows of earlier batches: the refused row 4 reports its NULL as
  // NULL, not what row 1 held in that place.
  Source("create table n (id integer, born text, qty integer)");
  Source("insert into n values (1, '2024-01-01', 10), (2, '2024-01-02', 20), (3, '2024-01-03', 30), "
         "(4, 'not a date', null), (5, '2024-01-05', 50)");
  Target("create table dbo.n (id int, born datetime2, qty int)");
  TDBImportSettings::Instance().BulkBatchRows = 1;
  RunOutcome outcome = RunSession(Session("n", "id;int;;|born;datetime2;yyyy-mm-dd;|qty;int;;"));
  EXPECT_EQ(outcome.items.at(0).Result, "Partly") << outcome.log;
  EXPECT_EQ(TargetRows("select id from dbo.n order by id"), (Rows{{"1"}, {"2"}, {"3"}, {"5"}}));
  const std::string bad = ReadBytes(MyDocumentsFolder() + "/Quarrow/n_bad.csv");
  EXPECT_THAT(bad, HasSubstr("\"4\",\"not a date\","));
  EXPECT_THAT(bad, Not(HasSubstr("10")));
}

TEST_F(BulkPathTest, ARefusedRowReportsItsBytesAsTheRowPathDoes) {
  // A blob is held once in a batch (as bound, which is as read): the bad-row file of a refused
  // row still gets its bytes, NULL and empty ones too, exactly as one statement per row has it.
  Source("create table b (id integer, born text, payload blob)");
  Source("insert into b values (1, '2024-01-01', x'00ff41'), (2, 'not a date', x'0041ff0d0a22'), "
         "(3, '2024-01-03', null), (4, 'not a date', x''), (5, 'not a date', null), (6, '2024-01-06', x'01')");
  Target("create table dbo.b (id int, born datetime2, payload varbinary(max))");
  const std::string badFile = MyDocumentsFolder() + "/Quarrow/b_bad.csv";
  std::string bad[2];  // in batches of 2, then one row at a time
  for (int batch : {2, 0}) {
    SCOPED_TRACE(batch);
    Target("delete from dbo.b");
    std::remove(badFile.c_str());
    TDBImportSettings::Instance().BulkBatchRows = batch;
    RunOutcome outcome = RunSession(Session("b", "id;int;;|born;datetime2;yyyy-mm-dd;|payload;varbinary(max);;"));
    EXPECT_EQ(outcome.items.at(0).Result, "Partly") << outcome.log;
    EXPECT_EQ(TargetRows("select id, datalength(payload) from dbo.b order by id"),
              (Rows{{"1", "3"}, {"3", "<null>"}, {"6", "1"}}));
    bad[batch == 0 ? 1 : 0] = ReadBytes(badFile);
  }
  EXPECT_THAT(bad[0], HasSubstr("\"2\",\"not a date\","));
  EXPECT_EQ(bad[0], bad[1]);
}

TEST_F(BulkPathTest, AWideTableLoadsOnEveryPath) {
  // 150 columns: the row statement and its parameter declarations run past 4,000 characters.
  std::string sourceColumns = "id integer", targetColumns = "id int", fields = "id;int;;", values = "1";
  for (int c = 1; c < 150; ++c) {
    const std::string name = "a_rather_long_column_name_" + std::to_string(c);
    sourceColumns += ", " + name + " text";
    targetColumns += ", " + name + " nvarchar(20)";
    fields += "|" + name + ";nvarchar;;";
    values += ", 'v" + std::to_string(c) + "'";
  }
  Source("create table wide (" + sourceColumns + ")");
  Source("insert into wide values (" + values + ")");
  Target("create table dbo.wide (" + targetColumns + ")");
  for (int batch : {100, 0}) {  // bulk batches, then one row at a time
    SCOPED_TRACE("batch " + std::to_string(batch));
    TDBImportSettings::Instance().BulkBatchRows = batch;
    Target("delete from dbo.wide");
    RunOutcome outcome = RunSession(Session("wide", fields));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    EXPECT_EQ(TargetRows("select id, a_rather_long_column_name_149 from dbo.wide"), (Rows{{"1", "v149"}}));
  }
}

TEST_F(BulkPathTest, ReplaceEmptiesTheTableOnce) {
  Source("create table r (id integer)");
  for (int i = 1; i <= 9; ++i) Source("insert into r values (" + std::to_string(i) + ")");
  Target("create table dbo.r (id int)");
  Target("insert into dbo.r values (100)");
  RunOutcome outcome = RunSession(Session("r", "id;int;;", "1"));
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select count(*), min(id), max(id) from dbo.r"), (Rows{{"9", "1", "9"}}));
}

TEST_F(BulkPathTest, SetBasedUpdateAndUpsertMatchTheRowPath) {
  // Key 2 comes twice (the later row wins, as row by row), key 5 is new, key 9 stays untouched.
  Source("create table u (id integer, v text)");
  Source("insert into u values (1, 'one'), (2, 'two'), (2, 'two again'), (5, 'five'), (3, 'three'), (6, 'six')");
  Target("create table dbo.u (id int, v nvarchar(20))");
  struct Case {
    const char* load;
    Rows expected;
  };
  const Case cases[] = {
      {"2", {{"1", "one"}, {"2", "two again"}, {"3", "three"}, {"9", "nine"}}},
      {"3", {{"1", "one"}, {"2", "two again"}, {"3", "three"}, {"5", "five"}, {"6", "six"}, {"9", "nine"}}},
  };
  for (const Case& c : cases) {
    for (int batch : {4, 0}) {  // set-based in batches of 4, then one row at a time
      SCOPED_TRACE(std::string(c.load) + " batch " + std::to_string(batch));
      TDBImportSettings::Instance().BulkBatchRows = batch;
      Target("delete from dbo.u");
      Target("insert into dbo.u values (1, 'old'), (2, 'old'), (3, 'old'), (9, 'nine')");
      std::string path = Session("u", "id;int;;|v;nvarchar;;", c.load, "UpdateKey=id\r\n");
      RunOutcome outcome = RunSession(path);
      EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
      EXPECT_EQ(TargetRows("select id, v from dbo.u order by id"), c.expected);
    }
  }
}

TEST_F(BulkPathTest, AKeyOutOfItsColumnsRangeFailsItsRowAsOneRowAtATime) {
  Source("create table big (id integer, v text)");
  Source("insert into big values (1, 'a'), (3000000000, 'too big for int'), (2, 'b')");
  Target("create table dbo.big (id int, v nvarchar(20))");
  ForEachKeyedLoad([&](const std::string& load) {
    Target("delete from dbo.big");
    Target("insert into dbo.big values (1, N'old'), (2, N'old')");
    std::string path = Session("big", "id;int;;|v;nvarchar;;", load, "UpdateKey=id\r\n");
    RunOutcome outcome = RunSession(path);
    EXPECT_EQ(outcome.items.at(0).Result, "Partly") << outcome.log;
    EXPECT_EQ(outcome.items.at(0).Records, 2);
    EXPECT_THAT(outcome.log, HasSubstr("Value: too big for int"));
    EXPECT_EQ(TargetRows("select id, v from dbo.big order by id"), (Rows{{"1", "a"}, {"2", "b"}}));
  });
}

TEST_F(BulkPathTest, KeysEqualOnlyOnTheServerAreAppliedInOrder) {
  // "abc" and "ABC" are one key in SQL Server's usual collation: in one batch, the later row
  // wins, as one statement per row would have it, and no second row is inserted.
  Source("create table w (code text, v text)");
  Source("insert into w values ('abc', 'first'), ('x', 'x'), ('ABC', 'second')");
  Target("create table dbo.w (code nvarchar(10), v nvarchar(20))");
  ForEachKeyedLoad([&](const std::string& load) {
    Target("delete from dbo.w");
    Target("insert into dbo.w values (N'Abc', N'old')");
    std::string path = Session("w", "code;nvarchar;;|v;nvarchar;;", load, "UpdateKey=code\r\n");
    RunOutcome outcome = RunSession(path);
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    // Update leaves the key as the table has it; Upsert writes the whole row.
    Rows expected = load == "2" ? Rows{{"Abc", "second"}} : Rows{{"ABC", "second"}, {"x", "x"}};
    EXPECT_EQ(TargetRows("select code, v from dbo.w order by code"), expected);
  });
}

TEST_F(BulkPathTest, BatchesTakingTurnsOnTwoConnectionsLandInReadOrder) {
  // Batches of 4 alternate between two connections. Identity values the table makes follow the
  // order rows were read in; given ones are kept (IDENTITY_INSERT on both connections); a key
  // in three consecutive batches ends with its last row's value. No batch is refused.
  engineLog_.Level = kLogDebug;
  NumberedRows("seq", 23);
  RunOutcome outcome = RunSession(Session("seq", "v;int;;"));
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select count(*) from dbo.seq where n <> v"), (Rows{{"0"}}));
  EXPECT_EQ(TargetRows("select count(*) from dbo.seq"), (Rows{{"23"}}));

  Source("create table kept (id integer, v text)");
  Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) "
         "insert into kept select i * 10, 'v' || i from n");
  Target("create table dbo.kept (id int identity(1,1) primary key, v nvarchar(10))");
  outcome = RunSession(Session("kept", "id;int;;|v;nvarchar;;"));
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_EQ(TargetRows("select count(*), min(id), max(id), sum(id) from dbo.kept"), (Rows{{"10", "10", "100", "550"}}));

  Source("create table k (id integer, v text)");
  Source("insert into k values (1, 'a'), (2, 'b'), (1, 'c'), (3, 'd'), (1, 'e'), (2, 'f'), (4, 'g'), (1, 'h'), "
         "(5, 'i'), (2, 'j')");
  Target("create table dbo.k (id int, v nvarchar(10))");
  TDBImportSettings::Instance().BulkBatchRows = 2;
  for (const char* load : {"2", "3"}) {
    SCOPED_TRACE(load);
    Target("delete from dbo.k");
    Target("insert into dbo.k values (1, N'old'), (2, N'old'), (3, N'old')");
    outcome = RunSession(Session("k", "id;int;;|v;nvarchar;;", load, "UpdateKey=id\r\n"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    Rows expected = std::string(load) == "2" ? Rows{{"1", "h"}, {"2", "j"}, {"3", "d"}}
                                             : Rows{{"1", "h"}, {"2", "j"}, {"3", "d"}, {"4", "g"}, {"5", "i"}};
    EXPECT_EQ(TargetRows("select id, v from dbo.k order by id"), expected);
  }
  const std::string log = engineLog_.GetText();
  EXPECT_THAT(log, HasSubstr("batches take turns on two connections"));
  const size_t refused = log.find("was refused");
  EXPECT_EQ(refused, std::string::npos) << log.substr(refused == std::string::npos ? 0 : refused, 300);
}

TEST_F(BulkPathTest, BatchRowsAreSortedOnlyWhereTheTargetNumbersThem) {
  // Sorting a batch by read order costs the server a sort per batch; it matters only where an
  // identity column left to the server numbers the rows.
  engineLog_.Level = kLogDebug;
  NumberedRows("numbered", 9);
  Source("create table given (id integer, v integer)");
  Source("insert into given values (5, 1), (7, 2), (6, 3)");
  Target("create table dbo.given (id int identity(1,1), v int)");
  Source("create table plain (v integer)");
  Source("insert into plain values (3), (1), (2)");
  Target("create table dbo.plain (v int)");
  struct Case {
    const char* table;
    const char* fields;
    const char* load;
    bool sorted;
  };
  for (const Case& c : {Case{"numbered", "v;int;;", "0", true}, Case{"numbered", "v;int;;", "3", true},
                        Case{"given", "id;int;;|v;int;;", "0", false}, Case{"plain", "v;int;;", "0", false},
                        Case{"plain", "v;int;;", "3", false}}) {
    SCOPED_TRACE(std::string(c.table) + " load " + c.load);
    engineLog_.Clear();
    RunOutcome outcome = RunSession(Session(c.table, c.fields, c.load, "UpdateKey=v\r\n"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    EXPECT_THAT(engineLog_.GetText(), HasSubstr(c.sorted ? "rows go in in read order" : "rows go in unsorted"));
  }
  EXPECT_EQ(TargetRows("select count(*) from dbo.numbered where n <> v"), (Rows{{"0"}}));
  EXPECT_EQ(TargetRows("select id, v from dbo.given order by v"), (Rows{{"5", "1"}, {"7", "2"}, {"6", "3"}}));
  EXPECT_EQ(TargetRows("select v from dbo.plain order by v"), (Rows{{"1"}, {"2"}, {"3"}}));
}

TEST_F(BulkPathTest, ADeadlockVictimIsSentAgainAsABatch) {
  // The server picks one data-changing statement as a deadlock victim: the probe row, a staging
  // step or a batch's insert, on either connection. It is sent again as it was; no batch goes row
  // by row, and the rows land in read order.
  engineLog_.Level = kLogDebug;
  for (int victim = 1; victim <= 8; ++victim) {
    SCOPED_TRACE(victim);
    const std::string table = "victim" + std::to_string(victim);
    NumberedRows(table, 23);
    engineLog_.Clear();
    Target("DBCC TDSTEST_DEADLOCK(" + std::to_string(victim) + ")");
    RunOutcome outcome = RunSession(Session(table, "v;int;;"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    EXPECT_EQ(TargetRows("select count(*), sum(v) from dbo." + table + " where n = v"), (Rows{{"23", "276"}}));
    const std::string log = engineLog_.GetText();
    EXPECT_THAT(log, HasSubstr("deadlock victim, sending it again"));
    EXPECT_THAT(log, Not(HasSubstr("was refused")));
  }
}

TEST_F(BulkPathTest, AServerTakingNoSecondLoginGetsEveryBatchOnOneConnection) {
  TdsTestServer limited({"--max-connections", "1"});
  TargetConnection().Close();
  PointAtTestServer(TargetConnection(), limited);
  TargetConnection().Open();
  engineLog_.Level = kLogDebug;
  NumberedRows("one", 15);
  RunOutcome outcome = RunSession(Session("one", "v;int;;"));
  EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
  EXPECT_THAT(outcome.log, Not(HasSubstr("rror")));
  EXPECT_EQ(TargetRows("select count(*), sum(v) from dbo.one where n = v"), (Rows{{"15", "120"}}));
  EXPECT_THAT(engineLog_.GetText(), HasSubstr("batches go over one connection"));
}

}  // namespace
}  // namespace quarrow::test
