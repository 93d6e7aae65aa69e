// Writing a query's rows back: only a plain select of one table qualifies, the table's whole
// primary key must be in the result, values travel as parameters (quotes in values and names do
// no harm), and a row whose key is gone is an error rather than a silent no-op.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/UClassRegistrations.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UResultTable.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {
namespace {

TEST(ResultTableTest, OnlyAPlainSelectOfOneTableNamesItsTable) {
  struct Case {
    const char* sql;
    std::optional<TSelectSource> source;
  };
  const Case cases[] = {
      {"select * from users", TSelectSource{"", "users"}},
      {"  SELECT a, b FROM [dbo].[my table] WHERE a = 'x from y, z join' ORDER BY a, b", TSelectSource{"dbo", "my table"}},
      {"select * from \"we\"\"ird\" u where u.id in (select id from other)", TSelectSource{"", "we\"ird"}},
      {"select * from t as x;", TSelectSource{"", "t"}},
      {"select * from [a]]b] -- from c, d", TSelectSource{"", "a]b"}},
      {"select * from t limit 10", TSelectSource{"", "t"}},
      {"select * from a, b", std::nullopt},
      {"select * from a join b on a.id = b.id", std::nullopt},
      {"select * from a inner join b on 1 = 1", std::nullopt},
      {"select distinct a from t", std::nullopt},
      {"select a, count(*) from t group by a", std::nullopt},
      {"select * from t union select * from u", std::nullopt},
      {"select * from (select * from t) d", std::nullopt},
      {"select * from db.dbo.t", std::nullopt},
      {"select 1", std::nullopt},
      {"select a into t2 from t", std::nullopt},
      {"select * from t; select * from u", std::nullopt},
      {"update t set a = 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::optional<TSelectSource> source = SingleTableSource(c.sql);
    ASSERT_EQ(source.has_value(), c.source.has_value());
    if (!source) continue;
    EXPECT_EQ(source->Schema, c.source->Schema);
    EXPECT_EQ(source->Table, c.source->Table);
  }
}

TEST(ResultTableTest, TheStatementQuotesNamesAndBindsEveryValue) {
  RegisterProgramClasses();
  TResultTable table;
  table.QualifiedName = "[dbo].[t]";
  table.ColumnNames = {"id", "na]me", "note"};
  table.KeyColumns = {0};
  auto helper = TDBObjectFactory::CreateDBHelper("MsSql");
  EXPECT_EQ(RowUpdateSql(table, *helper, {{1, false, "x'); drop table t; --"}, {2, true, ""}}),
            "update [dbo].[t] set [na]]me] = :v0, [note] = :v1 where [id] = :k0");
}

std::vector<TFieldInfo> Fields(const std::vector<std::string>& names) {
  std::vector<TFieldInfo> fields(names.size());
  for (size_t i = 0; i < names.size(); ++i) fields[i].name = names[i];
  return fields;
}

struct Side {
  const char* name;
  std::function<std::unique_ptr<TUniConnection>()> connect;
  const char* table;  // as a select names it
};

class ResultTableDbTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProgramClasses(); }
  std::vector<Side> Sides() {
    return {{"SQLite",
             [this] {
               auto c = SqliteConnection(dir_.File("rows.db"));
               c->Open();
               return c;
             },
             "people"},
            {"SQL Server",
             [this] {
               auto c = TestServerConnection(server_);
               c->Open();
               return c;
             },
             "[dbo].[people]"}};
  }
  static std::string Text(TUniConnection& c, const std::string& sql) {
    TUniQuery q(&c);
    q.SQL = sql;
    q.Open();
    return q.Eof() ? "<none>" : q.IsNull(0) ? "<null>" : std::string(q.AsString(0));
  }
  TempDir dir_;
  TdsTestServer server_;
};

TEST_F(ResultTableDbTest, ARowIsWrittenByItsKeyAndAVanishedRowIsAnError) {
  for (const Side& side : Sides()) {
    SCOPED_TRACE(side.name);
    auto c = side.connect();
    c->ExecSQL("create table people (id int not null, part int not null, name varchar(40), note varchar(40), "
               "primary key (id, part))");
    c->ExecSQL("create table loose (a int, b varchar(10))");
    c->ExecSQL("insert into people values (1, 1, 'Ann', 'a'), (1, 2, 'Bob', 'b'), (2, 1, 'Cy', 'c')");
    auto dictionary = TDBObjectFactory::CreateDictionary(*c);

    TResultTable table = ReadResultTable(*dictionary, std::string("select name, part, id from ") + side.table);
    ASSERT_TRUE(table.Writable()) << table.Reason;
    MatchResultColumns(table, Fields({"name", "PART", "id"}));
    ASSERT_TRUE(table.Writable()) << table.Reason;
    EXPECT_EQ(table.KeyColumns, (std::vector<int>{2, 1})) << "key columns in key order, matched without regard to case";

    // Only the row with both key values changes; quotes in a value are just characters.
    ApplyRowUpdate(*c, table, dictionary->Helper(), {TParamValue::Text("1"), TParamValue::Text("2")},
                   {{0, false, "O'Brien"}, {1, false, "2"}});
    EXPECT_EQ(Text(*c, "select name from people where id = 1 and part = 2"), "O'Brien");
    EXPECT_EQ(Text(*c, "select name from people where id = 1 and part = 1"), "Ann");
    EXPECT_THROW(ApplyRowUpdate(*c, table, dictionary->Helper(), {TParamValue::Text("9"), TParamValue::Text("9")},
                                {{0, false, "nobody"}}),
                 std::runtime_error);

    TResultTable noKey = ReadResultTable(*dictionary, "select name, part from people");
    MatchResultColumns(noKey, Fields({"name", "part"}));
    EXPECT_FALSE(noKey.Writable()) << "a result without the whole key is read only";
    EXPECT_NE(noKey.Reason.find("id"), std::string::npos) << noKey.Reason;
    EXPECT_FALSE(ReadResultTable(*dictionary, "select * from loose").Writable()) << "a table without a key";
    EXPECT_FALSE(ReadResultTable(*dictionary, "select * from people p join loose l on 1 = 1").Writable());
  }
}

}  // namespace
}  // namespace quarrow::test
