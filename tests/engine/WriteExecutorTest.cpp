// The parts the write executors share and the bulk load's staging table: how a source value
// becomes the value sent (the same on both paths), and how a batch is staged, checked for keys
// that must go row by row, and applied to the target against the TDS test server.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "engine/UDBTableStruct.h"
#include "engine/UStagingTable.h"
#include "engine/UValueBinder.h"
#include "support/TdsTestServer.h"
#include "support/TestConnections.h"

namespace quarrow {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class ValueBinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    table.SetDBKind("MsSql");
    table.SchemaName = "dbo";
    table.TableName = "t";
    const std::pair<const char*, TFieldType> fields[] = {
        {"id", TFieldType::Integer}, {"amount", TFieldType::FMTBcd}, {"name", TFieldType::WideString},
        {"born", TFieldType::DateTime}, {"flag", TFieldType::Boolean}, {"raw", TFieldType::VarBytes}};
    const char* types[] = {"int", "decimal(10,2)", "nvarchar(20)", "datetime2", "bit", "varbinary(8)"};
    for (size_t i = 0; i < std::size(fields); ++i) {
      table.FieldNames.push_back(fields[i].first);
      table.FieldKinds[fields[i].first] = fields[i].second;
      table.DBTypes.Set(fields[i].first, types[i]);
    }
    table.LoadType = "Append";
    creator.SetTableStruct(&table);
    creator.CreateWriteSql();
  }

  TTableStruct table;
  TSqlCreator creator;
};

TEST_F(ValueBinderTest, BindsEachColumnByItsValueRulesAndNamesTheFieldThatRefuses) {
  TValueBinder binder(creator);
  using Kind = TParamValue::Kind;
  struct Case {
    size_t column;
    const char* text;
    Kind kind;             // ignored when the value fails
    const char* expected;  // the text or whole number bound (none for NULL); nullptr: the value fails its row
  } cases[] = {
      {0, "42", Kind::Integer, "42"},
      {0, " -7 ", Kind::Integer, "-7"},
      {0, "", Kind::Null, "-"},
      {0, "N/A", Kind::Null, "-"},
      {0, "forty", Kind::Null, nullptr},
      {1, "12.50", Kind::Text, "12.50"},
      {1, "1E2", Kind::Text, "100"},
      {1, "twelve", Kind::Null, nullptr},
      {2, "Zürich", Kind::Text, "Zürich"},
      {2, "", Kind::Text, ""},
      {4, "true", Kind::Integer, "1"},
      {4, "0", Kind::Integer, "0"},
  };
  TParamValue out;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
    if (c.expected == nullptr) {
      try {
        binder.Bind(c.column, c.text, out);
        ADD_FAILURE() << "bound";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("TOneByOneExecutor.SetValue " + table.FieldNames[c.column] + "\r\n", 0),
                  0u)
            << error.what();
      }
      continue;
    }
    binder.Bind(c.column, c.text, out);
    EXPECT_EQ(out.kind, c.kind);
    if (c.kind == Kind::Integer) {
      EXPECT_EQ(std::to_string(out.integer), c.expected);
    } else if (c.kind == Kind::Text) {
      EXPECT_EQ(out.text, c.expected);
    }
  }
  // What the staging table stages each column as.
  const bool bytes[] = {false, false, false, false, false, true};
  const bool whole[] = {true, false, false, false, true, false};
  for (size_t i = 0; i < std::size(bytes); ++i) {
    EXPECT_EQ(binder.BindsBytes(i), bytes[i]) << table.FieldNames[i];
    EXPECT_EQ(binder.BindsWholeNumbers(i), whole[i]) << table.FieldNames[i];
  }
}

TEST_F(ValueBinderTest, NullKeepsTheValuesBufferAndDatesAreLoggedOnlyWhenAsked) {
  TValueBinder binder(creator);
  TParamValue out;
  binder.Bind(2, std::string(200, 'x'), out);
  const size_t capacity = out.text.capacity();
  TValueBinder::BindNull(out);
  EXPECT_EQ(out.kind, TParamValue::Kind::Null);
  EXPECT_TRUE(out.text.empty());
  // The next value of the column reuses the buffer instead of allocating one.
  EXPECT_EQ(out.text.capacity(), capacity);

  binder.Bind(3, " 2020-01-05 ", out);
  EXPECT_EQ(binder.DateLog(), "born=>\"2020-01-05\"    ");
  binder.ClearDateLog();
  binder.KeepDateLog = false;
  binder.Bind(3, "2020-01-05", out);
  EXPECT_EQ(binder.DateLog(), "");
}

class StagingTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    target = std::make_unique<TDBObjectFactory>("MsSql");
    test::PointAtTestServer(Connection(), server);
    Connection().Open();
  }
  TUniConnection& Connection() { return target->GetConnection(); }
  void Run(const std::string& sql) { Connection().ExecSQL(sql); }
  Rows Select(const std::string& sql) {
    TUniQuery q(&Connection());
    q.SQL = sql;
    q.Open();
    Rows rows;
    for (; !q.Eof(); q.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.IsNull(i) ? "<null>" : std::string(q.AsString(i)));
      rows.push_back(row);
    }
    return rows;
  }
  // The staging table for dbo.<table> under `loadType`, created on the connection.
  void Define(const std::string& table, const std::string& loadType, const std::string& key = "") {
    structure = std::make_unique<TDBTableStruct>();
    structure->SetObjectFactory(target.get());
    structure->SchemaName = "dbo";
    structure->TableName = table;
    structure->FillStruct();
    structure->LoadType = loadType;
    structure->UpdateKey = key;
    creator = std::make_unique<TSqlCreator>();
    creator->SetTableStruct(structure.get());
    creator->CreateWriteSql();
    binder = std::make_unique<TValueBinder>(*creator);
    stage = std::make_unique<TStagingTable>(*creator);
    stage->Define(*binder, true);
    stage->CreateOn(Connection());
  }
  // A batch of the rows given as texts ("<null>" as NULL), bound as the executors bind them.
  TStagedBatch Batch(const Rows& rows) {
    TStagedBatch batch;
    for (const auto& texts : rows) {
      TStagedRow& row = batch.rows.emplace_back();
      row.record = static_cast<int>(batch.rows.size());
      row.values.resize(texts.size());
      for (size_t c = 0; c < texts.size(); ++c) {
        if (texts[c] == "<null>") {
          TValueBinder::BindNull(row.values[c]);
        } else {
          binder->Bind(c, texts[c], row.values[c]);
        }
      }
      ++batch.count;
      stage->NoteKey(batch, row);
    }
    return batch;
  }

  test::TdsTestServer server;
  std::unique_ptr<TDBObjectFactory> target;
  std::unique_ptr<TDBTableStruct> structure;
  std::unique_ptr<TSqlCreator> creator;
  std::unique_ptr<TValueBinder> binder;
  std::unique_ptr<TStagingTable> stage;
};

TEST_F(StagingTableTest, ABatchLandsWithTheValuesTheRowStatementWouldStore) {
  Run("create table dbo.t (id int, name nvarchar(20), raw varbinary(4), born datetime2)");
  Define("t", "Append");
  ASSERT_TRUE(stage->KeepsValues(Connection()));
  TStagedBatch batch = Batch({{"3", "Zürich 😀", "<null>", "2020-01-05"},
                              {"1", "", "", "<null>"},
                              {"2", "<null>", "<null>", "2020-01-25 10:30:00"}});
  EXPECT_FALSE(batch.repeatedKey);
  ASSERT_TRUE(stage->Fill(Connection(), batch)) << batch.refusal;
  stage->Apply(Connection(), batch);
  stage->DropFrom(Connection());
  EXPECT_EQ(Select("select id, name, datalength(raw), convert(varchar(10), born, 23) from dbo.t order by id"),
            (Rows{{"1", "", "0", "<null>"}, {"2", "<null>", "<null>", "2020-01-25"}, {"3", "Zürich 😀", "<null>", "2020-01-05"}}));
}

TEST_F(StagingTableTest, LargeValuesOfConsecutiveRowsLandEachWithItsOwnBytes) {
  Run("create table dbo.lob (id int, raw varbinary(max), note nvarchar(max))");
  Define("lob", "Append");
  auto bytes = [](size_t size, unsigned seed) {
    std::string b(size, '\0');
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<char>((i * 13 + seed) % 256);
    return b;
  };
  std::string longNote;
  for (int i = 0; i < 30000; ++i) longNote += i % 3 == 0 ? "\xC3\xA9" : "\xF0\x9F\x98\x80";
  const Rows rows = {{"1", bytes(300000, 1), "Z\xC3\xBCrich"},
                     {"2", bytes(150000, 2), ""},  // shorter, other bytes, in the next slot
                     {"3", "", "<null>"},
                     {"4", "<null>", longNote},
                     {"5", std::string("\x01", 1), "\x01"},  // a value that starts as a marker does
                     {"6", bytes(70000, 3), std::string("\x01", 1) + longNote}};
  TStagedBatch batch = Batch(rows);
  ASSERT_TRUE(stage->Fill(Connection(), batch)) << batch.refusal;
  stage->Apply(Connection(), batch);
  stage->DropFrom(Connection());
  EXPECT_EQ(Select("select id, raw, note from dbo.lob order by id"), rows);
}

TEST_F(StagingTableTest, BatchesWithAKeyTwiceOrOutOfRangeGoRowByRow) {
  Run("create table dbo.w (id int, code nvarchar(10), v nvarchar(10))");
  struct Case {
    const char* key;
    Rows rows;  // id, code, v
    bool markedHere;     // the batch is known to need row by row before it is sent
    bool refusedServer;  // the server finds a key twice (equal only as it compares them)
  } cases[] = {
      {"id", {{"1", "a", "x"}, {"2", "b", "x"}}, false, false},
      {"id", {{"1", "a", "x"}, {"1", "b", "x"}}, true, false},
      {"id", {{"1", "a", "x"}, {"<null>", "b", "x"}, {"<null>", "c", "x"}}, true, false},
      {"id", {{"5000000000", "a", "x"}}, true, false},
      {"code", {{"1", "abc", "x"}, {"2", "abd", "x"}}, false, false},
      {"code", {{"1", "abc", "x"}, {"2", "abc", "x"}}, true, false},
      {"code", {{"1", "abc", "x"}, {"2", "ABC ", "x"}}, false, true},
  };
  for (const char* load : {"Update", "Upsert"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(load) + " case " + std::to_string(&c - cases));
      Define("w", load, c.key);
      TStagedBatch batch = Batch(c.rows);
      EXPECT_EQ(batch.repeatedKey, c.markedHere);
      if (c.markedHere) continue;
      EXPECT_EQ(stage->Fill(Connection(), batch), !c.refusedServer);
      EXPECT_EQ(batch.refusal, c.refusedServer ? "a key occurs more than once in the batch" : "");
    }
  }
}

TEST_F(StagingTableTest, UpdateAndUpsertApplyABatchByItsKeys) {
  Run("create table dbo.k (id int, v nvarchar(10))");
  Run("insert into dbo.k values (1, N'old'), (2, N'old')");
  Define("k", "Update", "id");
  TStagedBatch batch = Batch({{"2", "two"}, {"3", "three"}});
  ASSERT_TRUE(stage->Fill(Connection(), batch));
  stage->Apply(Connection(), batch);
  EXPECT_EQ(Select("select id, v from dbo.k order by id"), (Rows{{"1", "old"}, {"2", "two"}}));
  Define("k", "Upsert", "id");
  batch = Batch({{"1", "one"}, {"3", "three"}});
  ASSERT_TRUE(stage->Fill(Connection(), batch));
  stage->Apply(Connection(), batch);
  EXPECT_EQ(Select("select id, v from dbo.k order by id"), (Rows{{"1", "one"}, {"2", "two"}, {"3", "three"}}));
}

}  // namespace
}  // namespace quarrow
