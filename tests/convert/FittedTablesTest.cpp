// Tables Quarrow creates hold every value their source columns hold, whatever the columns'
// declared types say: each case builds a SQLite table, lets a tables-to-tables session create and
// load dbo.t through both write paths, and compares what landed with the source value by value.
// Keys are kept whole or left out with a message; defaults, NOT NULL and UNIQUE carry over.
#include <gmock/gmock.h>

#include <algorithm>

#include "convert/ConvertFixture.h"
#include "db/UDBDictionary.h"
#include "engine/UDBImportSettings.h"
#include "platform/TextUtil.h"
#include "session/UQuerySourceOptions.h"
#include "session/USessionDatabases.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct WritePath {
  const char* name;
  int bulkBatchRows;
};
const WritePath kWritePaths[] = {{"bulk", TDBImportSettings::kDefaultBulkBatchRows}, {"row by row", 0}};

class FittedTablesTest : public ConvertFixture {
 protected:
  void TearDown() override {
    TDBImportSettings::Instance().BulkBatchRows = TDBImportSettings::kDefaultBulkBatchRows;
    ConvertFixture::TearDown();
  }

  // Builds the source table t from `statements` and runs a session that creates dbo.t from it.
  RunOutcome CreateAndLoad(const std::vector<std::string>& statements, const WritePath& path) {
    Source("drop table if exists t");
    for (const auto& sql : statements) Source(sql);
    Target("drop table if exists dbo.t");
    TDBImportSettings::Instance().BulkBatchRows = path.bulkBatchRows;
    return RunSession(WriteSession("t.ula", "TableSetToTableSet",
                                   "SourceSchema=main\r\nSelectedItems=t\r\nDestSchema=dbo\r\nTableMaps=-1;t;t\r\n"
                                   "LoadType=0\r\nErrorsToAllow=0\r\n"));
  }

  static std::unique_ptr<TTableInfo> Created() {
    return TDBConvertApp::Instance().DestDBFactory()->GetDictionary().GetTableInfo("dbo", "t");
  }

  // Every row of source t and of dbo.t as read, sorted; decimals lose the zeros their scale adds.
  static void ExpectSameValues(const TTableInfo& created) {
    Rows source = Query(SourceConnection(), "select * from t");
    Rows target = TargetRows("select * from dbo.t");
    for (auto& row : target) {
      for (size_t c = 0; c < row.size() && c < created.FieldNames.size(); ++c) {
        std::string type = LowerCase(created.FieldTypes.Value(created.FieldNames[c]));
        bool decimal = StartsText("decimal", type) || StartsText("numeric", type);
        if (!decimal || row[c].find('.') == std::string::npos) continue;
        while (row[c].back() == '0') row[c].pop_back();
        if (row[c].back() == '.') row[c].pop_back();
      }
    }
    std::sort(source.begin(), source.end());
    std::sort(target.begin(), target.end());
    EXPECT_EQ(target, source);
  }
};

TEST_F(FittedTablesTest, CreatedColumnsHoldEveryValueTheSourceHolds) {
  const std::string long1000(1000, 'w');
  const std::string long5000(5000, 'z');
  struct Case {
    const char* what;
    std::vector<std::string> source;
    std::vector<std::pair<std::string, std::string>> types;  // as the target reports them
  };
  const std::vector<Case> cases = {
      {"untyped, all integers",
       {"create table t (c)", "insert into t values (42), (-7), (9223372036854775807), (NULL)"},
       {{"c", "bigint"}}},
      {"untyped, integers and reals",
       {"create table t (c)", "insert into t values (42), (0.30000000000000004), (-1e300)"},
       {{"c", "float"}}},
      {"untyped, texts by UTF-16 length (a pair per emoji)",
       {"create table t (c)", "insert into t values ('😀😀'), ('ab'), ('')"},
       {{"c", "nvarchar(4)"}}},
      {"untyped, a text beyond 4000",
       {"create table t (c)", "insert into t values ('" + long5000 + "'), ('x')"},
       {{"c", "nvarchar(MAX)"}}},
      {"untyped, texts and numbers", {"create table t (c)", "insert into t values ('abc'), (42), (1.5)"}, {{"c", "nvarchar(MAX)"}}},
      {"untyped, a blob among texts", {"create table t (c)", "insert into t values (x'00ff'), ('text')"}, {{"c", "varbinary(MAX)"}}},
      {"declared blob holding texts", {"create table t (c blob)", "insert into t values ('abc'), ('de')"}, {{"c", "nvarchar(3)"}}},
      {"varchar(40) holding 1000 characters",
       {"create table t (c varchar(40))", "insert into t values ('" + long1000 + "'), ('short')"},
       {{"c", "nvarchar(1000)"}}},
      {"varchar(10) holding 5000 characters",
       {"create table t (c varchar(10))", "insert into t values ('" + long5000 + "')"},
       {{"c", "nvarchar(MAX)"}}},
      {"char(5) keeps values unpadded", {"create table t (c char(5))", "insert into t values ('ab'), ('abcde')"}, {{"c", "nvarchar(5)"}}},
      {"numeric(10,2) widened in scale and precision",
       {"create table t (c numeric(10,2))", "insert into t values (123.456), (12345678901.5), (7), (NULL)"},
       {{"c", "numeric(14,3)"}}},
      {"numeric without precision, integers", {"create table t (c numeric)", "insert into t values (1), (-20)"}, {{"c", "bigint"}}},
      {"numeric without precision, exact decimals",
       {"create table t (c numeric)", "insert into t values (1.25), (2), (-0.5)"},
       {{"c", "numeric(38,2)"}}},
      {"numeric without precision, a value only an exponent writes",
       {"create table t (c numeric)", "insert into t values (1.5), (0.0000001)"},
       {{"c", "float"}}},
      {"decimal(5,2) holding 1e20", {"create table t (c decimal(5,2))", "insert into t values (1e20), (1.5)"}, {{"c", "float"}}},
      {"integer column holding a fraction", {"create table t (c integer)", "insert into t values (1), (1.5)"}, {{"c", "decimal(38,1)"}}},
      {"integer column holding text", {"create table t (c integer)", "insert into t values (5), ('abc')"}, {{"c", "nvarchar(MAX)"}}},
      {"boolean column holding 5", {"create table t (c boolean)", "insert into t values (1), (0), (5)"}, {{"c", "bigint"}}},
      {"integer column holding the text null",
       {"create table t (c integer)", "insert into t values (5), ('null'), ('(null)')"},
       {{"c", "nvarchar(MAX)"}}},
      {"date column holding numbers and bytes",
       {"create table t (c date)", "insert into t values ('2020-01-05'), (42), (x'00ff')"},
       {{"c", "varbinary(MAX)"}}},
      {"date column holding a number among dates",
       {"create table t (c date)", "insert into t values ('2020-01-05'), (2020)"},
       {{"c", "nvarchar(MAX)"}}},
      {"date column holding a date form no format reads among dates",
       {"create table t (c datetime)", "insert into t values ('2020-01-05 10:30:00'), ('Mon, 5 Jan 2021 10:30 PM')"},
       {{"c", "nvarchar(MAX)"}}},
      {"time column holding dates with their times",
       {"create table t (c time)", "insert into t values ('10:30:00'), ('2020-01-05 10:30:00')"},
       {{"c", "nvarchar(MAX)"}}},
      {"date column holding a word among dates",
       {"create table t (c date)", "insert into t values ('2020-01-05'), ('word'), ('5 March 2021')"},
       {{"c", "nvarchar(MAX)"}}},
      {"tinyint column beyond int", {"create table t (c tinyint)", "insert into t values (1), (5000000000)"}, {{"c", "bigint"}}},
  };
  for (const Case& c : cases) {
    for (const WritePath& path : kWritePaths) {
      SCOPED_TRACE(std::string(c.what) + ", " + path.name);
      RunOutcome outcome = CreateAndLoad(c.source, path);
      ASSERT_EQ(outcome.items.size(), 1u);
      EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
      std::unique_ptr<TTableInfo> created = Created();
      for (const auto& [column, type] : c.types) EXPECT_EQ(created->FieldTypes.Value(column), type) << column;
      ExpectSameValues(*created);
    }
  }
}

TEST_F(FittedTablesTest, ATableCreatedFromAQueryHoldsWhatTheQueryReturns) {
  // The kinds of the result columns alone would give code nvarchar(4000) (its declared varchar)
  // and x bigint (the kind of its first value).
  Source("create table s (id integer, code varchar(10), x)");
  Source("insert into s values (1, '" + std::string(5000, 'z') + "', 5), (2, 'ab', 'text')");
  const std::string sql = "select id, code, x from s";
  for (const WritePath& path : kWritePaths) {
    SCOPED_TRACE(path.name);
    Target("drop table if exists dbo.q");
    std::unique_ptr<TRunContext> context = NewRunContext();
    TQuerySourceOptions query;
    query.BindRunContext(context.get());
    query.QueryOptions.Sql = sql;
    std::unique_ptr<TDestTableCreation> creation = NewDestTableCreation(context.get());
    ASSERT_EQ(creation->CreateFromSource(query, "dbo", "q"), "q");
    std::unique_ptr<TTableInfo> created =
        TDBConvertApp::Instance().DestDBFactory()->GetDictionary().GetTableInfo("dbo", "q");
    EXPECT_EQ(created->FieldTypes.Value("id"), "bigint");
    EXPECT_EQ(created->FieldTypes.Value("code"), "nvarchar(MAX)");
    EXPECT_EQ(created->FieldTypes.Value("x"), "nvarchar(MAX)");
    TDBImportSettings::Instance().BulkBatchRows = path.bulkBatchRows;
    RunOutcome outcome = RunSession(WriteSession(
        "q.ulq", "QueryToTable",
        "Sql=" + sql + "\r\nDestSchema=dbo\r\nDestTable=q\r\nLoadType=0\r\n"
        "DestFields=id;bigint;;|code;nvarchar(MAX);;|x;nvarchar(MAX);;\r\nErrorsToAllow=0\r\n"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    Rows source = Query(SourceConnection(), sql + " order by id");
    EXPECT_EQ(TargetRows("select id, code, x from dbo.q order by id"), source);
  }
}

TEST_F(FittedTablesTest, KeysAreKeptWholeOrLeftOutWithAMessage) {
  const std::string long1000(1000, 'k');
  struct Case {
    const char* what;
    std::vector<std::string> source;
    std::vector<std::string> primaryKey;  // as created
    std::vector<std::pair<std::string, std::string>> types;
    const char* logHas;  // "" for no notice
  };
  const std::vector<Case> cases = {
      {"two-column key of an integer and a text",
       {"create table t (a integer, b text, primary key (a, b))", "insert into t values (1, 'x'), (1, 'yy'), (2, 'x')"},
       {"a", "b"},
       {{"a", "bigint"}, {"b", "nvarchar(2)"}},
       ""},
      {"text key within a declared length",
       {"create table t (k varchar(500) primary key, v)", "insert into t values ('a', 1), ('b', 2)"},
       {"k"},
       {{"k", "nvarchar(1)"}},  // nvarchar(500) would pass the 900 bytes of a primary key
       ""},
      {"untyped key of numbers and texts",
       {"create table t (k primary key, v)", "insert into t values (12345, 1), ('ab', 2)"},
       {"k"},
       {{"k", "nvarchar(5)"}},
       ""},
      {"text key too long for any index",
       {"create table t (k text primary key, v)", "insert into t values ('" + long1000 + "', 1), ('b', 2)"},
       {},
       {{"k", "nvarchar(MAX)"}},
       "The table dbo.t is created without its primary key (k): its columns take up to 2000 bytes, more than the 900 "
       "bytes SQL Server allows for a primary key."},
      {"key column holding NULL",
       {"create table t (k text primary key, v)", "insert into t values (NULL, 1), ('b', 2)"},
       {},
       {},
       "The table dbo.t is created without its primary key (k): k holds NULL, which a primary key does not take."},
  };
  for (const Case& c : cases) {
    for (const WritePath& path : kWritePaths) {
      SCOPED_TRACE(std::string(c.what) + ", " + path.name);
      RunOutcome outcome = CreateAndLoad(c.source, path);
      ASSERT_EQ(outcome.items.size(), 1u);
      EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
      std::unique_ptr<TTableInfo> created = Created();
      std::vector<std::string> key;
      for (const auto& column : created->FieldNames) {
        if (TextToBool(created->PrimaryKeys.Value(column))) key.push_back(column);
      }
      EXPECT_EQ(key, c.primaryKey);
      for (const auto& [column, type] : c.types) EXPECT_EQ(created->FieldTypes.Value(column), type) << column;
      if (*c.logHas != '\0') {
        EXPECT_THAT(outcome.log, HasSubstr(c.logHas));
      } else {
        EXPECT_THAT(outcome.log, Not(HasSubstr("is created without")));
      }
      ExpectSameValues(*created);
    }
  }
}

TEST_F(FittedTablesTest, DefaultsNotNullAndUniqueCarryOver) {
  for (const WritePath& path : kWritePaths) {
    SCOPED_TRACE(path.name);
    RunOutcome outcome = CreateAndLoad(
        {"create table t (id integer primary key, n int default null, s text default NULL, e int default (1+1), "
         "q text not null default 'it''s', u text unique, z blob default x'00ff', w text default '茶', v default '')",
         "insert into t (id, q, u) values (1, 'a', NULL), (2, 'b', NULL), (3, 'c', 'x')"},
        path);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
    EXPECT_THAT(outcome.log, HasSubstr("The table dbo.t is created without the default 1+1 of column e: it has no SQL "
                                       "Server equivalent."));
    std::unique_ptr<TTableInfo> created = Created();
    EXPECT_EQ(created->Defaults.Value("n"), "");
    EXPECT_EQ(created->Defaults.Value("s"), "");
    EXPECT_EQ(created->Defaults.Value("e"), "");
    EXPECT_EQ(created->NotNull.Value("q"), "-1");
    EXPECT_EQ(created->NotNull.Value("u"), "0");
    bool unique = false;
    for (const auto& [index, columns] : created->IndexColumns.Entries()) {
      unique = unique || (columns == "u" && created->IndexKinds.Value(index) == "UNIQUE");
    }
    EXPECT_TRUE(unique) << "no unique index on u";
    ExpectSameValues(*created);
    // Rows that leave the columns out take the defaults as the source has them.
    Target("insert into dbo.t (id) values (9)");
    EXPECT_EQ(TargetRows("select n, s, e, q, z, w, v from dbo.t where id = 9"),
              (Rows{{"<null>", "<null>", "<null>", "it's", std::string("\0\xff", 2), "茶", ""}}));
  }
}

TEST_F(FittedTablesTest, AnIndexThatFailsLeavesTheItemPartlyAndTheOthersAreTried) {
  for (const WritePath& path : kWritePaths) {
    SCOPED_TRACE(path.name);
    // SQLite tells 'a' from 'A'; SQL Server's default collation does not, so the unique index
    // finds a duplicate once the rows are in.
    RunOutcome outcome = CreateAndLoad({"create table t (id integer, code text, tag text)",
                                        "create unique index ux_code on t (code)", "create index ix_tag on t (tag)",
                                        "insert into t values (1, 'a', 'p'), (2, 'A', 'q')"},
                                       path);
    ASSERT_EQ(outcome.items.size(), 1u);
    EXPECT_EQ(outcome.items[0].Result, "Partly") << outcome.log;
    EXPECT_EQ(outcome.items[0].Records, 2);
    EXPECT_THAT(outcome.log, HasSubstr("The index ux_code of table dbo.t was not created: "));
    std::unique_ptr<TTableInfo> created = Created();
    EXPECT_EQ(created->IndexColumns.Value("ix_tag"), "tag");
    EXPECT_FALSE(created->IndexColumns.Has("ux_code"));
    ExpectSameValues(*created);
  }
}

TEST_F(FittedTablesTest, ATableWithARowversionColumnLoadsWhenTheSessionLeavesItOut) {
  Source("create table people (id integer, name text)");
  Source("insert into people values (1, 'Ann'), (2, 'Bo')");
  for (const WritePath& path : kWritePaths) {
    SCOPED_TRACE(path.name);
    Target("drop table if exists dbo.stamped");
    Target("create table dbo.stamped (id int, name nvarchar(50), ts rowversion)");
    TDBImportSettings::Instance().BulkBatchRows = path.bulkBatchRows;
    RunOutcome outcome = RunSession(WriteSession(
        "stamped.uld", "TableToTable",
        "Columns=1|2\r\nSelectedColumnNames=id|name\r\nMapColumns=1\r\nSourceSchema=main\r\nSourceTable=people\r\n"
        "DestSchema=dbo\r\nDestTable=stamped\r\nLoadType=0\r\nDestFields=id;int;;|name;nvarchar(50);;\r\n"));
    EXPECT_EQ(outcome.items.at(0).Result, "Success") << outcome.log;
    EXPECT_EQ(TargetRows("select id, name from dbo.stamped order by id"), (Rows{{"1", "Ann"}, {"2", "Bo"}}));
    EXPECT_EQ(TargetRows("select count(distinct ts) from dbo.stamped"), (Rows{{"2"}}));
  }
}

TEST_F(FittedTablesTest, SessionsIntoAMissingTableNameIt) {
  Source("create table people (id integer, name text)");
  Source("insert into people values (1, 'Ann')");
  const std::string keys = "DestSchema=dbo\r\nDestTable=nowhere\r\nLoadType=0\r\nDestFields=id;int;;|name;nvarchar(50);;\r\n";
  const std::vector<std::pair<std::string, std::string>> sessions = {
      {"table.uld", "TableToTable"},
      {"query.ulq", "QueryToTable"},
  };
  for (const auto& [file, type] : sessions) {
    for (const WritePath& path : kWritePaths) {
      SCOPED_TRACE(file + ", " + path.name);
      TDBImportSettings::Instance().BulkBatchRows = path.bulkBatchRows;
      std::string source =
          type == "TableToTable"
              ? "Columns=1|2\r\nSelectedColumnNames=id|name\r\nMapColumns=1\r\nSourceSchema=main\r\nSourceTable=people\r\n"
              : "Sql=select id, name from people\r\n";
      RunOutcome outcome = RunSession(WriteSession(file, type, source + keys));
      ASSERT_EQ(outcome.items.size(), 1u);
      EXPECT_EQ(outcome.items[0].Result, "Failed");
      EXPECT_THAT(outcome.log, HasSubstr("The destination table dbo.nowhere does not exist"));
    }
  }
}

}  // namespace
}  // namespace quarrow::test
