// The bad-row file and the text file writers under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "app/UClassRegistrations.h"
#include "db/UniQuery.h"
#include "engine/UBadFileCreator.h"
#include "engine/UUniDBReader.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/TestConnections.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

class BadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    connection->Open();
    for (const char* sql : {"create table Orders (id integer, note text, extra text)",
                            "insert into Orders values (1, 'fine', 'x')",
                            "insert into Orders values (2, 'say \"hi\"' || char(13, 10) || 'bye', null)"}) {
      TUniQuery q(connection.get());
      q.SQL = sql;
      q.ExecSQL();
    }
    reader.SetConnection(connection.get());
    reader.SourceType = "Table";
    reader.TableName = "Orders";
    reader.Sql = "select * from Orders";
    reader.Open();
    reader.GotoIndex(1);
  }

  test::TempDir dir;
  std::unique_ptr<TUniConnection> connection = test::SqliteConnection(dir.File("s.db"));
  TUniDBReader reader;
  std::string badFile = MyDocumentsFolder() + "/Quarrow/orders_bad.csv";
};

TEST_F(BadFileTest, WritesFailedRecordsAsQuotedCsvLines) {
  TBadFileCreator creator;
  creator.Setup(reader);
  EXPECT_EQ(creator.FileName, badFile);
  creator.StartCreate();
  reader.Next();
  creator.WriteRow();
  creator.Finish();
  // The NULL of the last column is nothing between the delimiters; an empty text would be "".
  EXPECT_EQ(ReadFileBytes(badFile), "\xEF\xBB\xBF\"2\",\"say \"\"hi\"\" bye\",\r\n");
  EXPECT_EQ(ReadFileBytes(badFile + ".bak"), "\r\n");
}

// The files an earlier run left beside the bad-row file ("orders_bad.<time>.csv").
std::vector<std::string> KeptRunFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MyDocumentsFolder() + "/Quarrow")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("orders_bad.", 0) == 0 && name != "orders_bad.csv" && name.find(".bak") == std::string::npos) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(BadFileTest, ARunWithoutFailuresLeavesNoBadFileAndKeepsTheEarlierRunsRows) {
  ASSERT_EQ(reader.BadFileName(), badFile);  // also makes the folder
  test::WriteBytes(badFile, "from an earlier run\r\n");
  TBadFileCreator creator;
  creator.Setup(reader);
  creator.StartCreate();
  creator.Finish();
  EXPECT_FALSE(FileExists(badFile));
  const std::vector<std::string> kept = KeptRunFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFileBytes(MyDocumentsFolder() + "/Quarrow/" + kept[0]), "from an earlier run\r\n");
}

TEST_F(BadFileTest, EachRunsRejectsAreKeptTheNewestFew) {
  ASSERT_EQ(reader.BadFileName(), badFile);
  reader.Next();
  const size_t runs = kKeptBadFileRuns + 3;
  for (size_t run = 0; run < runs; ++run) {
    TBadFileCreator creator;
    creator.Setup(reader);
    creator.StartCreate();
    creator.WriteRow();
    creator.Finish();
  }
  // The name holds the last run's rows, no earlier run's appended; the kept ones are capped.
  EXPECT_EQ(ReadFileBytes(badFile), "\xEF\xBB\xBF\"2\",\"say \"\"hi\"\" bye\",\r\n");
  const std::vector<std::string> kept = KeptRunFiles();
  EXPECT_EQ(kept.size(), kKeptBadFileRuns);
  for (const std::string& name : kept) {
    EXPECT_EQ(ReadFileBytes(MyDocumentsFolder() + "/Quarrow/" + name), ReadFileBytes(badFile)) << name;
  }
}

TEST(BadFileName, StaysInTheBadFileFolderWhateverTheSourceIsCalled) {
  const std::string folder = MyDocumentsFolder() + "/Quarrow/";
  struct Case {
    const char* sourceType;
    const char* tableName;
    const char* file;
  } cases[] = {
      {"Table", "Orders", "orders_bad.csv"},
      {"Query", "", "query_bad.csv"},  // a query has no table name of its own
      {"Table", "../../escape", "_._.._escape_bad.csv"},
      {"Table", "a/b\\c", "a_b_c_bad.csv"},
      {"Table", "..", "_._bad.csv"},
      {"Table", "tab\tname", "tab_name_bad.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableName);
    TUniDBReader reader;
    reader.SourceType = c.sourceType;
    reader.TableName = c.tableName;
    EXPECT_EQ(reader.BadFileName(), folder + c.file);
  }
}

TEST(TextFileWriter, EncodingsAndDatedNames) {
  test::TempDir dir;
  struct Case {
    const char* encoding;
    std::string expected;
  } cases[] = {
      {"UTF-8", "'\xC3\xA9'\r\n"},
      {"ANSI", "'\xC3\xA9'\r\n"},
      {"", "'\xC3\xA9'\r\n"},  // none named
      {"UTF-8 + BOM", "\xEF\xBB\xBF'\xC3\xA9'\r\n"},
      {"Unicode", std::string("\xFF\xFE'\0\xE9\0'\0\r\0\n\0", 12)},
      {"Unicode Big Endian", std::string("\xFE\xFF\0'\0\xE9\0'\0\r\0\n", 12)},
  };
  for (const auto& c : cases) {
    TTxtWriter writer;
    writer.QuoteChar = "'";
    writer.SetEncoding(c.encoding);
    writer.SetFileName(dir.File("sub/out.txt"));
    writer.BeforeWork();
    writer.BeginRecord();
    writer.SetValue(0, "\xC3\xA9");
    writer.Write();
    writer.AfterWork();
    EXPECT_EQ(ReadFileBytes(dir.File("sub/out.txt")), c.expected) << c.encoding;
  }

  TTxtWriter dated;
  dated.SetFileName("out_#YYYY#-#mm#-#dd#.sql");
  std::time_t now = std::time(nullptr);
  char expected[32];
  std::strftime(expected, sizeof expected, "out_%Y-%m-%d.sql", std::localtime(&now));
  EXPECT_EQ(dated.FileName(), expected);
  EXPECT_EQ(dated.FileNameAsGiven(), "out_#YYYY#-#mm#-#dd#.sql");
}

}  // namespace
}  // namespace quarrow
