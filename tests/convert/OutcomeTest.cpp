// What a run reports is what happened: a source that fails partway, files that cannot be written,
// the error limit reached by the last batch, a count that is wrong, update keys that match
// nothing, and column names that are no plain identifiers. Each case runs on the row path and in
// bulk batches.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/ULog.h"
#include "convert/ConvertFixture.h"
#include "engine/UDBImportSettings.h"
#include "platform/Folders.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class OutcomeTest : public ConvertFixture {
 protected:
  void SetUp() override {
    ConvertFixture::SetUp();
    // An unattended run writes the error lines to standard error as well.
    errors_.Level = kLogError;
    TLog::Global().AddAppender(&errors_);
  }
  void TearDown() override {
    TLog::Global().RemoveAppender(&errors_);
    ConvertFixture::TearDown();
  }

  // Row path, bulk batches that end where the source fails, and batches that do not.
  static constexpr int kPaths[] = {0, 10, 7};

  // A "TableToTable" session from main.<table> to dbo.<table>; `keys` go after the defaults'
  // place in the file, so the first occurrence of a key wins as usual.
  std::string Session(const std::string& table, const std::string& keys = "") {
    return WriteSession(table + ".uld", "TableToTable",
                        keys + "SourceSchema=main\r\nSourceTable=" + table + "\r\nDestSchema=dbo\r\nDestTable=" +
                            table + "\r\nLoadType=0\r\nErrorsToAllow=0\r\n");
  }

  // Source and target table `table` (id, v) holding ids 1 .. rows with v = "v<id>" in the source.
  static void Numbered(const std::string& table, int rows) {
    Source("create table " + table + " (id integer, v text)");
    Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(rows) +
           ") insert into " + table + " select i, 'v' || i from n");
    Target("create table dbo." + table + " (id int, v nvarchar(20))");
  }

  // Runs the session with a log of this run alone.
  RunOutcome Run(const std::string& session) {
    std::filesystem::remove(session + ".log");
    errors_.Clear();
    return RunSession(session);
  }

  static int Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
  }

  TMemoryLogAppender errors_;
};

TEST_F(OutcomeTest, ASourceFailingPartwayFailsTheItemAndKeepsTheRowsReadBefore) {
  // The view's expression fails on row 50 (integer overflow): nothing stands for that row in the
  // target, the 49 rows before it are stored and counted, and the log says where it failed.
  Source("create table t (id integer, v integer)");
  Source("with recursive n(i) as (select 1 union all select i + 1 from n where i < 60) "
         "insert into t select i, case when i = 50 then -9223372036854775807 - 1 else -i end from n");
  Source("create view w as select id, abs(v) as v from t");
  Target("create table dbo.w (id int, v bigint)");
  for (int batchRows : kPaths) {
    SCOPED_TRACE(batchRows);
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    Target("delete from dbo.w");
    RunOutcome outcome = Run(Session("w"));
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Failed") << outcome.log;
    EXPECT_EQ(outcome.items[0].Records, 49);
    EXPECT_EQ(outcome.totalConverted, 49);
    EXPECT_THAT(outcome.log, HasSubstr("Read Data Error, at:  Row 50\n"));
    EXPECT_THAT(outcome.log, HasSubstr("integer overflow"));
    EXPECT_THAT(outcome.log, HasSubstr("49 rows of this item are stored, up to record 49.\n"));
    EXPECT_THAT(outcome.log, HasSubstr("Total Convert Records: 49\n"));
    EXPECT_THAT(errors_.GetText(), HasSubstr("49 rows of this item are stored, up to record 49."));
    EXPECT_EQ(TargetRows("select count(*), count(v), min(id), max(id) from dbo.w"), (Rows{{"49", "49", "1", "49"}}));
  }
}

TEST_F(OutcomeTest, FilesThatCannotBeWrittenFailTheItem) {
  Numbered("f", 5);
  Source("insert into f values ('six', 'not a number')");  // fails its row: a bad-row file is written
  const std::string notAFolder = dir.File("plain-file");
  WriteBytes(notAFolder, "x");
  const std::string badFile = MyDocumentsFolder() + "/Quarrow/f_bad.csv";
  struct Case {
    const char* name;
    std::string keys;
    bool badFileOnAFullDisk;
    std::string message;
  };
  const Case cases[] = {
      {"SQL file on a full disk", "SaveToSqlFile=/dev/full\r\n", false,
       "Cannot write \"/dev/full\": No space left on device"},
      {"SQL file in a folder that cannot be made", "SaveToSqlFile=" + notAFolder + "/out.sql\r\n", false,
       "Cannot create folder"},
      {"bad-row file on a full disk", "", true, "bad file error: Cannot write \"" + badFile + "\": No space left on device"},
  };
  for (const Case& c : cases) {
    for (int batchRows : {0, 10}) {
      SCOPED_TRACE(std::string(c.name) + " batch " + std::to_string(batchRows));
      TDBImportSettings::Instance().BulkBatchRows = batchRows;
      Target("delete from dbo.f");
      std::filesystem::create_directories(MyDocumentsFolder() + "/Quarrow");
      std::filesystem::remove(badFile);
      if (c.badFileOnAFullDisk) std::filesystem::create_symlink("/dev/full", badFile);
      RunOutcome outcome = Run(Session("f", c.keys));
      ASSERT_EQ(outcome.items.size(), 1u);
      EXPECT_EQ(outcome.items[0].Result, "Failed") << outcome.log;
      EXPECT_THAT(outcome.log, HasSubstr(c.message));
      EXPECT_THAT(outcome.log, Not(HasSubstr("Please see the Bad File")));
    }
  }
  std::filesystem::remove(badFile);
}

TEST_F(OutcomeTest, BadRowFilesArePrivateToTheUser) {
  // They hold row data: the file is the user's alone, and so is its folder, also one an earlier
  // run left readable by others.
  Numbered("p", 3);
  Source("insert into p values ('four', 'x')");
  const std::string folder = MyDocumentsFolder() + "/Quarrow";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  for (int batchRows : {0, 10}) {
    SCOPED_TRACE(batchRows);
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    RunOutcome outcome = Run(Session("p"));
    EXPECT_EQ(outcome.items.at(0).Result, "Partly") << outcome.log;
    EXPECT_EQ(Mode(folder), 0700);
    EXPECT_EQ(Mode(folder + "/p_bad.csv"), 0600);
    EXPECT_EQ(Mode(folder + "/p_bad.csv.bak"), 0600);
  }
}

TEST_F(OutcomeTest, TheErrorLimitIsReportedAlsoWhenTheLastBatchReachesIt) {
  // All rows fit in one batch, sent after the last record was read: the limit is found then, and
  // the log says so as on the row path. The rows after the second failure are not written.
  Source("create table e (id integer, v text)");
  Source("insert into e values (1, 'a'), (null, 'b'), (null, 'c'), (4, 'd'), (null, 'e'), (6, 'f')");
  Target("create table dbo.e (id int not null, v nvarchar(20))");
  for (int batchRows : {0, 100}) {
    SCOPED_TRACE(batchRows);
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    Target("delete from dbo.e");
    RunOutcome outcome = Run(Session("e", "ErrorsToAllow=1\r\n"));
    EXPECT_EQ(outcome.items.at(0).Result, "Partly") << outcome.log;
    EXPECT_THAT(outcome.log, HasSubstr("Maxinum error count (1) exceeded. "));
    EXPECT_EQ(TargetRows("select id from dbo.e order by id"), (Rows{{"1"}}));
    EXPECT_EQ(outcome.items[0].Records, 1);
  }
}

TEST_F(OutcomeTest, AWrongRecordCountNeverEndsTheReading) {
  // A column named pivot_value once made the count 1, and one row was loaded.
  Numbered("q", 5);
  for (int batchRows : {0, 10}) {
    SCOPED_TRACE(batchRows);
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    Target("delete from dbo.q");
    std::string path = WriteSession("q.ulq", "QueryToTable",
                                    "Sql=select id, v as pivot_value from q\r\nDestSchema=dbo\r\nDestTable=q\r\n"
                                    "LoadType=0\r\nDestFields=id;int;;|v;nvarchar;;\r\nErrorsToAllow=0\r\n");
    RunOutcome outcome = Run(path);
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    EXPECT_EQ(outcome.totalConverted, 5);
    EXPECT_EQ(TargetRows("select count(*) from dbo.q"), (Rows{{"5"}}));

    // A row window over such a query still skips and stops where it should.
    WriteBytes(path, ReadBytes(path) + "LoadRowsType=Part\r\nSkipRows=1\r\nLoadRows=2\r\n");
    Target("delete from dbo.q");
    outcome = Run(path);
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    EXPECT_EQ(TargetRows("select id from dbo.q order by id"), (Rows{{"2"}, {"3"}}));
  }
}

TEST_F(OutcomeTest, UpdateAndUpsertWithoutAUsableKeyAreRefusedBeforeAnythingIsWritten) {
  Numbered("u", 3);
  struct Path {
    const char* name;
    int batchRows;
    bool sqlFile;
  };
  for (const Path path : {Path{"row path", 0, false}, Path{"bulk", 10, false}, Path{"SQL file", 0, true}}) {
    for (const char* load : {"2", "3"}) {
      for (const char* key : {"", "nope"}) {
        SCOPED_TRACE(std::string(path.name) + " load " + load + " key '" + key + "'");
        TDBImportSettings::Instance().BulkBatchRows = path.batchRows;
        Target("delete from dbo.u");
        Target("insert into dbo.u values (1, N'kept'), (9, N'kept')");
        const std::string sqlFile = dir.File("u.sql");
        std::filesystem::remove(sqlFile);
        RunOutcome outcome = Run(Session("u", std::string("LoadType=") + load + "\r\nUpdateKey=" + key +
                                                         "\r\nDestFields=id;int;;|v;nvarchar;;\r\n" +
                                                         (path.sqlFile ? "SaveToSqlFile=" + sqlFile + "\r\n" : "")));
        EXPECT_EQ(outcome.items.at(0).Result, "Failed") << outcome.log;
        EXPECT_THAT(outcome.log, HasSubstr(*key ? "The update key \"nope\" is not one of the destination fields of u"
                                                : "needs an update key: UpdateKey is empty"));
        EXPECT_EQ(TargetRows("select id, v from dbo.u order by id"), (Rows{{"1", "kept"}, {"9", "kept"}}));
        EXPECT_FALSE(FileExists(sqlFile));
      }
    }
  }
}

TEST_F(OutcomeTest, ColumnNamesThatAreNoIdentifiersWorkOnBothPaths) {
  // Parameter names are made from column names; these characters once broke every row (2715).
  const std::vector<std::string> names = {"a,b", "c;d", "e=f", "g+h", "i{j}", "k\tl", "m n", "ü", "o]p", "q'r"};
  std::string sourceColumns, targetColumns, values;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string sep = i == 0 ? "" : ", ";
    sourceColumns += sep + "\"" + names[i] + "\" text";
    std::string bracketed = names[i];
    for (size_t at = bracketed.find(']'); at != std::string::npos; at = bracketed.find(']', at + 2)) bracketed.insert(at, "]");
    targetColumns += sep + "[" + bracketed + "] nvarchar(10)";
    values += sep + "'v" + std::to_string(i) + "'";
  }
  Source("create table odd (" + sourceColumns + ")");
  Source("insert into odd values (" + values + "), (" + values + ")");
  Target("create table dbo.odd (" + targetColumns + ")");
  for (int batchRows : {0, 10}) {
    SCOPED_TRACE(batchRows);
    TDBImportSettings::Instance().BulkBatchRows = batchRows;
    Target("delete from dbo.odd");
    RunOutcome outcome = Run(Session("odd"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    Rows rows = TargetRows("select * from dbo.odd");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9"}));
  }
}

}  // namespace
}  // namespace quarrow::test
