// The run plan of each session kind holds, per item, what its session file says; compiling it
// reads no database and leaves the session as it was.
#include <gtest/gtest.h>

#include "session/UDBToDBSessionObjectFactory.h"
#include "session/UItemMapItem.h"
#include "session/URunPlan.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using test::TempDir;
using test::WriteBytes;

// What a test expects of one plan item; fields left empty are not checked.
struct ExpectedItem {
  // This is the name SourceName gives: the source table, or the query source's item name "Data".
  std::string sourceTable;
  std::string destTable;
  // These are the set flags. Only items of a tables-to-one-table session carry them, and only the
  // first item and the last item have their own flag set.
  bool partOfSet = false, firstOfSet = false, lastOfSet = false;
  // This is the item's column map in the ';'-separated form, empty where the file stores none.
  std::string fieldsMap{};
};

// Holds one session file and what every item of its plan should hold. Values shared by all items
// sit directly in the case, and values that differ per item are kept in items.
struct PlanCase {
  const char* file;
  const char* text;
  TItemShape shape;
  TSourceKind sourceKind;
  std::string sourceSchema;
  std::string query;
  std::vector<std::string> selectedColumnNames;
  std::string destSchema;
  TLoadKind load;
  std::string updateKey;
  std::vector<std::string> destFields;
  std::string dateFormatOfSecond;  // of the second destination field
  std::string nullIfOfSecond;
  // When rowWindow is false, skipRows and loadRows are not compared, because the file asks for all
  // rows.
  bool rowWindow;
  // errorsToAllow is 50 where the file has no ErrorsToAllow key. That is the value the plan holds
  // by default.
  int skipRows, loadRows, errorsToAllow;
  std::vector<ExpectedItem> items;
};

// There are four files, one per kind. Worked: LoadType=3 in the .uld reads as Upsert, and 1 in the
// .ulq reads as Replace. The .uls's three tables share the destination "year", with only jan
// marked first and only mar marked last. In the .ula, the "b/c" entry has the flag 0, so only a
// and d become items. Its FieldsMaps entry is written with '#' and is expected back with ';'.
const PlanCase kCases[] = {
    {"people.uld",
     "[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nColumns=1|3\n"
     "SelectedColumnNames=id|born\nMapColumns=1\nSourceSchema=main\nShowViews=0\nSourceTable=people\n"
     "DestSchema=dbo\nDestTable=persons\nLoadType=3\nUpdateKey=id\nSaveToSqlFile=\nSqlToSqlEncoding=\n"
     "DestFields=id;int;;|born_at;datetime;yyyy-mm-dd;N/A\nLoadRowsType=Part\nLoadRows=10\nSkipRows=5\n"
     "ErrorsToAllow=7\n",
     TItemShape::OneToOne, TSourceKind::Table, "main", "", {"id", "born"}, "dbo", TLoadKind::Upsert, "id",
     {"id", "born_at"}, "yyyy-mm-dd", "N/A", true, 5, 10, 7,
     {{"people", "persons"}}},
    {"recent.ulq",
     "[Load]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\nColumns=\nSelectedColumnNames=\n"
     "Sql=select id, name from people where id > 3;\nDestSchema=sales\nDestTable=recent\nLoadType=1\n"
     "DestFields=id;;;|name;;;-\n",
     TItemShape::OneToOne, TSourceKind::Query, "", "select id, name from people where id > 3;", {}, "sales",
     TLoadKind::Replace, "", {"id", "name"}, "", "-", false, 0, 0, 50,
     {{"Data", "recent"}}},
    {"months.uls",
     "[Load]\nConvertType=TableSetToTable\nSourceSchema=main\nSelectedItems=jan,feb,mar\nColumns=1|2\n"
     "SelectedColumnNames=day|amount\nDestTable=year\nLoadType=0\nDestFields=day;;dd/mm/yyyy;|amount;;;0\n"
     "ErrorsToAllow=0\n",
     TItemShape::NToOne, TSourceKind::Table, "main", "", {"day", "amount"}, "", TLoadKind::Append, "",
     {"day", "amount"}, "", "0", false, 0, 0, 0,
     {{"jan", "year", true, true, false}, {"feb", "year", true, false, false}, {"mar", "year", true, false, true}}},
    {"all.ula",
     "[Load]\nConvertType=TableSetToTableSet\nSourceSchema=main\nSelectedItems=a,\"b/c\",d\nDestSchema=stage\n"
     "LoadType=Update\nUpdateKey=code\nTableMaps=-1;a;A|0;b/c;To Be Created|-1;d;To Be Created\n"
     "FieldsMaps=a=-1#code#code##0\n",
     TItemShape::NToN, TSourceKind::Table, "main", "", {}, "stage", TLoadKind::Update, "code", {}, "", "", false, 0,
     0, 50,
     {{"a", "A", false, false, false, "-1;code;code;;0"}, {"d", std::string(kToBeCreated)}}},
};

TEST(RunPlan, HoldsWhatEachKindOfSessionFileSays) {
  TempDir dir;
  auto factory = TDBToDBSessionObjectFactory::Create();
  for (const PlanCase& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.File(c.file);
    WriteBytes(path, c.text);
    // The session is loaded from the written file, just as a user's run would load it.
    auto session = factory->LoadSession(path);
    // The plan is compiled from the loaded session alone. No database is opened.
    const TRunPlan plan = CompileRunPlan(*session);
    ASSERT_EQ(plan.ItemCount(), static_cast<int>(c.items.size()));
    // The plan's item count must match the session's ItemCount, so that item i of the plan is item
    // i of the session.
    EXPECT_EQ(plan.ItemCount(), session->ItemCount());
    for (size_t i = 0; i < c.items.size(); ++i) {
      SCOPED_TRACE("item " + std::to_string(i));
      const TRunPlanItem& item = plan.Items[i];
      const ExpectedItem& expected = c.items[i];
      EXPECT_EQ(item.Index, static_cast<int>(i));
      EXPECT_EQ(item.Shape, c.shape);
      // IsMulti holds when the plan has more than one item, which here means the .uls and .ula
      // cases.
      EXPECT_EQ(item.IsMulti, c.items.size() > 1);
      EXPECT_EQ(item.Source.Kind, c.sourceKind);
      EXPECT_EQ(item.Source.Side, TDatabaseSide::Source);
      EXPECT_EQ(item.Source.Schema, c.sourceSchema);
      EXPECT_EQ(item.Source.Query, c.query);
      EXPECT_EQ(item.Source.SelectedColumnNames, c.selectedColumnNames);
      // For the query case the name is "Data", the query source's item name, and not a table.
      EXPECT_EQ(item.SourceName(), expected.sourceTable);
      EXPECT_EQ(item.Dest.Schema, c.destSchema);
      EXPECT_EQ(item.Dest.Table, expected.destTable);
      EXPECT_EQ(item.Dest.LoadType, c.load);
      EXPECT_EQ(item.Dest.UpdateKey, c.updateKey);
      EXPECT_EQ(item.Dest.FieldNames, c.destFields);
      // The second field's date format and NULLIF are checked only when there is a second field.
      // The .ula case has no DestFields, because its columns come from the item map.
      if (c.destFields.size() > 1) {
        EXPECT_EQ(item.Dest.DateFormats.Value(c.destFields[1]), c.dateFormatOfSecond);
        EXPECT_EQ(item.Dest.NullValues.Value(c.destFields[1]), c.nullIfOfSecond);
      }
      EXPECT_EQ(item.FieldsMap, expected.fieldsMap);
      EXPECT_EQ(item.IsPartOfSet, expected.partOfSet);
      EXPECT_EQ(item.IsFirstOfSet, expected.firstOfSet);
      EXPECT_EQ(item.IsLastOfSet, expected.lastOfSet);
      EXPECT_EQ(item.RowWindow, c.rowWindow);
      // SkipRows and LoadRows are compared only for the one case with LoadRowsType=Part.
      if (c.rowWindow) {
        EXPECT_EQ(item.SkipRows, c.skipRows);
        EXPECT_EQ(item.LoadRows, c.loadRows);
      }
      EXPECT_EQ(item.ErrorsToAllow, c.errorsToAllow);
      // Every case here has a load type that moves data, so every item needs a data transfer.
      EXPECT_TRUE(item.NeedsDataTransfer());
    }
  }
}

TEST(RunPlan, LeavesTheSessionUnchanged) {
  TempDir dir;
  auto factory = TDBToDBSessionObjectFactory::Create();
  // kCases[3] is the tables-to-tables file, the kind whose plan is built from the item map and its
  // to-be-created entries.
  const PlanCase& tables = kCases[3];
  const std::string path = dir.File(tables.file);
  WriteBytes(path, tables.text);
  auto session = factory->LoadSession(path);
  // A second session loaded from the same file serves as the reference. If compiling changed
  // anything in the first session, Equals between the two fails.
  auto loadedAgain = factory->LoadSession(path);
  CompileRunPlan(*session);
  EXPECT_TRUE(session->Equals(*loadedAgain));
}

TEST(RunPlan, LoadKindsReadAsTheWritersTakeThem) {
  // Worked: the text is matched regardless of letter case and of surrounding blanks. Both the
  // empty text and an unknown word read as Append, which is why "nonsense" gives Append.
  const std::pair<const char*, TLoadKind> cases[] = {
      {"Append", TLoadKind::Append},   {"", TLoadKind::Append},         {"replace", TLoadKind::Replace},
      {"UPDATE", TLoadKind::Update},   {" Upsert ", TLoadKind::Upsert}, {"Struct Only", TLoadKind::StructOnly},
      {"nonsense", TLoadKind::Append},
  };
  for (const auto& [text, kind] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(LoadKindOf(text), kind);
    // Each kind's name must read back as the same kind, so LoadKindName and LoadKindOf stay
    // inverse.
    EXPECT_EQ(LoadKindOf(LoadKindName(kind)), kind);
  }
  // Of the kinds checked here, only Update and Upsert require an update key.
  EXPECT_TRUE(LoadKindNeedsKey(TLoadKind::Update));
  EXPECT_TRUE(LoadKindNeedsKey(TLoadKind::Upsert));
  EXPECT_FALSE(LoadKindNeedsKey(TLoadKind::Replace));
}

}  // namespace
}  // namespace quarrow
