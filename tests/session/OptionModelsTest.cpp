// The option objects' own rules: column selection, descriptions, comparisons.
#include <gtest/gtest.h>

#include "platform/TextUtil.h"
#include "session/UConvertMiscOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

// Each selected column is kept twice, as an origin index in text form in SelectedColumns and as a
// name in SelectedColumnNames. This test checks that both lists follow OriginColumnNames, which
// here holds three columns at indexes 0 to 2.
TEST(SourceOptions, SelectionFollowsTheSourceColumns) {
  TQuerySourceOptions source;
  source.OriginColumnNames = {"id", "code", "name"};

  // A saved index past the last column (the column was dropped) resets to every column.
  source.AddSelectedColumn(0, "id");
  // Index 3 is past the last origin index, 2. The expected result of three entries shows that
  // ValidateSelection discards the whole selection and not only the bad entry, since a surviving
  // {"0"} would not be empty for SelectAllWhenEmpty to fill.
  source.AddSelectedColumn(3, "gone");
  source.ValidateSelection();
  // SelectAllWhenEmpty has to run after ValidateSelection, because the emptied selection is what
  // it fills with every origin column, index and name alike.
  source.SelectAllWhenEmpty();
  EXPECT_EQ(source.SelectedColumns, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(source.SelectedColumnNames, source.OriginColumnNames);
  EXPECT_TRUE(source.AllColumnsSelected());

  // The same names in another order need the column adapter; a vanished name maps to -1.
  source.ClearSelection();
  // "NAME" differs from the origin name "name" only in letter case, yet ColumnMapByNames maps it
  // to origin 2. Worked: NAME gives 2, id gives 0, and vanished matches nothing, which gives -1,
  // so the map reads {2, 0, -1}.
  source.AddSelectedColumn(2, "NAME");
  source.AddSelectedColumn(0, "id");
  source.AddSelectedColumn(5, "vanished");
  EXPECT_FALSE(source.AllColumnsSelected());
  EXPECT_EQ(source.ColumnMapByNames(), (std::vector<int>{2, 0, -1}));
  // Origin column 0 ("id") was added second, so its place in the selection is 1. Origin column 1
  // ("code") was never added, so it is not selected.
  EXPECT_EQ(source.SelectionPosition(0), 1);
  EXPECT_FALSE(source.IsColumnSelected(1));
}

TEST(SourceOptions, TableSelectsColumnsByPosition) {
  TTableSourceOptions source;
  source.OriginColumnNames = {"id", "code", "name"};
  source.SelectedColumns = {"0", "2"};
  source.SelectedColumnNames = {"id", "name"};
  // SelectedOriginNames looks the names up through the index strings: "0" gives id and "2" gives
  // name, regardless of what SelectedColumnNames holds.
  EXPECT_EQ(source.SelectedOriginNames(), (std::vector<std::string>{"id", "name"}));
  source.SetSchema("main");
  source.SetItemName("people");
  source.SourceLogonDescription = "SQLite: /data/a.db";
  EXPECT_EQ(source.SourceDescription(), "DB: SQLite: /data/a.db, Table: main.people");
  // A schema of only blanks counts as no schema, so the description drops the "main." prefix.
  // NewTableName follows the item name set above.
  source.SetSchema("  ");
  EXPECT_EQ(source.SourceDescription(), "DB: SQLite: /data/a.db, Table: people");
  EXPECT_EQ(source.NewTableName, "people");
}

TEST(SourceOptions, QueryDescriptionAndReaderText) {
  TQuerySourceOptions source;
  // A new query source starts with the item name "Data".
  EXPECT_EQ(source.ItemName, "Data");
  source.QueryOptions.Sql = "  select * from t;  ";
  // ReaderSql trims the blanks on both sides of the text and drops the trailing semicolon.
  EXPECT_EQ(source.ReaderSql(), "select * from t");
  // Long texts are cut at 80 bytes, never inside a character.
  std::string sql = "select '" + std::string(71, 'a') + "\xC3\xA9\xC3\xA9' from t where x = 1";
  source.QueryOptions.Sql = sql;
  std::string shown = source.SourceDescription();
  EXPECT_EQ(shown, sql.substr(0, 79) + " ...");
}

TEST(SourceOptions, UnloadSectionsNameColumnsInACommaList) {
  test::TempDir dir;
  std::string path = dir.File("old.ini");
  // The old Unload section names its columns in a quoted comma list, and the blank inside "b c"
  // stays part of that name.
  test::WriteBytes(path, "[Unload]\nSourceTable=t\nUnloadFields=\"a\",\"b c\"\n");
  TTableSourceOptions source;
  source.LoadFromFile(path, "Unload");
  EXPECT_EQ(source.SelectedColumnNames, (std::vector<std::string>{"a", "b c"}));
  // LegacyFields marks a source that was read from such a name list. With it set,
  // SelectedOriginNames returns the selected names themselves.
  EXPECT_TRUE(source.LegacyFields);
  EXPECT_EQ(source.SelectedOriginNames(), source.SelectedColumnNames);
}

TEST(DestOptions, FieldMapKeepsDateFormatsOnlyForDateFields) {
  TTableDestOptions dest;
  // The field is given with its flag set and goes through AddFieldChecked, which puts "born" into
  // FlaggedFields. Its date format still reads back empty, as the comment below explains.
  dest.AddFieldChecked({"born", "yyyy-mm-dd", "NULL", true});
  dest.AddField({"code", "dd/mm/yyyy", "", false});
  EXPECT_EQ(dest.FieldDateFormat(0), "");  // no structure says "born" is a date field yet
  EXPECT_EQ(dest.FieldDateFormat(1), "dd/mm/yyyy");
  EXPECT_EQ(dest.FieldNullIf(0), "NULL");
  EXPECT_EQ(dest.FlaggedFields, std::vector<std::string>{"born"});
  // An index past the last of the two fields gives an empty name and no error.
  EXPECT_EQ(dest.FieldName(5), "");
}

TEST(DestOptions, ComparesPersistentValuesOnly) {
  TTableDestOptions a, b;
  a.TableOptions.DestTable = b.TableOptions.DestTable = "t";
  a.TableStruct().DBTypes.Set("x", "int");  // derived from the structure, not persistent
  EXPECT_TRUE(a.Equals(b));
  // UpdateKey is persistent, so one differing key is enough to make Equals false.
  b.TableOptions.UpdateKey = "id";
  EXPECT_FALSE(a.Equals(b));
  TTableSourceOptions other;
  // An options object of another class never equals this one, even when both objects hold their
  // defaults.
  EXPECT_FALSE(a.Equals(other));
}

TEST(MiscOptions, BlobGroupFolders) {
  TBlobUnloadOptions options;
  options.FolderRoot = "/x";
  // Worked: with the default FolderFileCount, index 2500 lands in group 2. Group numbers are
  // zero-padded to eight digits below FolderRoot.
  EXPECT_EQ(options.GroupFolder(0), "/x/00000000");
  EXPECT_EQ(options.GroupFolder(2500), "/x/00000002");
  // A FolderFileCount of 0 puts every index into group 0. The call does not fail by dividing by
  // zero.
  options.FolderFileCount = 0;
  EXPECT_EQ(options.GroupFolder(2500), "/x/00000000");
}

TEST(TextUtil, StrictConversionsNameTheBadValue) {
  // Blanks around the digits and a leading minus sign are accepted.
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("-7"), -7);
  EXPECT_TRUE(StrToBool("TRUE"));
  EXPECT_FALSE(StrToBool("0"));
  // The rejected values are the empty string, a leading letter, a fraction, and a number too large
  // for the result type. Each one must throw and must not be read as 0 or cut short.
  for (const char* bad : {"", "x1", "1.5", "99999999999"}) EXPECT_THROW(StrToInt(bad), std::runtime_error) << bad;
  try {
    StrToBool("maybe");
    // ADD_FAILURE is reached only if no exception was thrown. The message below quotes the
    // rejected text exactly.
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "'maybe' is not a valid Boolean value");
  }
}

}  // namespace
}  // namespace quarrow
