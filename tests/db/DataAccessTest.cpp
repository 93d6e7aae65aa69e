// The data-access layer against a real SQLite file and the SQL Server stand-in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/MsSqlProvider.h"
#include "db/SqliteFieldTypes.h"
#include "db/SqliteProvider.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "support/TestConnections.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using test::SqliteConnection;
using test::TdsTestServer;
using test::TempDir;

TEST(SqliteFieldTypes, DeclaredTypesMapToKinds) {
  struct Case {
    const char* declared;
    bool unicode;
    TFieldType kind;
  } cases[] = {
      {"INTEGER", false, TFieldType::Largeint},   {"int", false, TFieldType::Largeint},
      {"SMALLINT", false, TFieldType::Smallint},   {"VARCHAR(20)", false, TFieldType::String},
      {"VARCHAR(20)", true, TFieldType::WideString}, {"varchar", false, TFieldType::Memo},
      {"NVARCHAR(10)", false, TFieldType::WideString}, {"TEXT", false, TFieldType::Memo},
      {"TEXT", true, TFieldType::WideMemo},      {"CHAR(3)", false, TFieldType::FixedChar},
      {"BLOB", false, TFieldType::Blob},         {"REAL", false, TFieldType::Float},
      {"DOUBLE PRECISION", false, TFieldType::Float}, {"NUMERIC(10,2)", false, TFieldType::FMTBcd},
      {"DECIMAL", false, TFieldType::FMTBcd},    {"DATETIME", false, TFieldType::DateTime},
      {"DATE", false, TFieldType::Date},         {"TIMESTAMP", false, TFieldType::TimeStamp},
      {"BOOLEAN", false, TFieldType::Boolean},   {"MONEY", false, TFieldType::Currency},
      // Names the table does not list follow SQLite's affinity rules.
      {"UNSIGNED INTEGER", false, TFieldType::Largeint}, {"LONGCHARS", false, TFieldType::Memo},
      {"MYBLOBTYPE", false, TFieldType::Blob},   {"FLOATING POINT", false, TFieldType::Largeint},
      {"STRANGE", false, TFieldType::FMTBcd},    {"DOUB", false, TFieldType::Float},
  };
  for (const auto& c : cases) EXPECT_EQ(SqliteFieldType(c.declared, c.unicode), c.kind) << c.declared;
}

TEST(SqliteProvider, ValuesComeBackExactlyAndNullIsNotText) {
  TempDir dir;
  auto dbHolder = SqliteConnection(dir.File("a.db"));
  TUniConnection& db = *dbHolder;
  db.Open();
  db.ExecSQL("create table t (i integer, r real, s text, b blob, d datetime, n numeric(10,2))");
  std::string blob("\x00\x01\xFF\x0A", 4);
  db.ExecSQL("insert into t values (:i, :r, :s, :b, :d, :n)",
             {{"i", TParamValue::Integer(9007199254740993)}, {"r", TParamValue::Float(0.1)},
              {"s", TParamValue::Text("Zo\xC3\xAB \xF0\x9F\x98\x80")}, {"b", TParamValue::Bytes(blob)},
              {"d", TParamValue::Text("05/01/2020 10:00")}, {"n", TParamValue::Text("12.50")}});
  db.ExecSQL("insert into t values (null, null, '', null, null, null)");
  TUniQuery q(&db);
  q.SQL = "select i, r, s, b, d, n from t";
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsString(0), "9007199254740993");
  EXPECT_EQ(q.AsString(1), "0.1");
  EXPECT_EQ(q.AsString(2), "Zo\xC3\xAB \xF0\x9F\x98\x80");
  EXPECT_EQ(q.AsString(3), blob);
  EXPECT_EQ(q.AsString(4), "05/01/2020 10:00") << "text in a date column is delivered as stored";
  EXPECT_EQ(q.Field(3).type, TFieldType::Blob);
  EXPECT_EQ(q.Field(4).type, TFieldType::DateTime);
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.IsNull(0));
  EXPECT_FALSE(q.IsNull(2)) << "the empty text is not NULL";
  EXPECT_EQ(q.AsString(2), "");
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecNo(), 2);
}

TEST(SqliteProvider, OpenFailsForMissingFilesAndNonDatabases) {
  TempDir dir;
  auto missingHolder = SqliteConnection(dir.File("nope.db"), false);
  TUniConnection& missing = *missingHolder;
  try {
    missing.Open();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos) << e.what();
  }
  test::WriteBytes(dir.File("text.db"), std::string(4096, 'x'));
  auto notDbHolder = SqliteConnection(dir.File("text.db"), false);
  TUniConnection& notDb = *notDbHolder;
  try {
    notDb.Open();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
  }
}

TEST(SqliteProvider, QueriesReadInBlocksWithoutLoadingTheWholeResult) {
  TempDir dir;
  auto dbHolder = SqliteConnection(dir.File("big.db"));
  TUniConnection& db = *dbHolder;
  db.Open();
  db.ExecSQL("create table t (i integer)");
  db.ExecSQL("with recursive n(x) as (select 1 union all select x + 1 from n where x < 200000) insert into t select x from n");
  TUniQuery q(&db);
  q.SQL = "select i from t";
  q.QueryRecCount = true;
  q.Open();
  EXPECT_EQ(q.RecordCount(), 200000);
  long sum = 0;
  for (; !q.Eof(); q.Next()) sum += std::stol(std::string(q.AsString(0)));
  EXPECT_EQ(sum, 200000L * 200001L / 2);
}

TEST(ScriptSplitting, SqliteStatementsAndSqlServerBatches) {
  EXPECT_EQ(SplitSqliteScript("create table a(x); insert into a values (';'); -- c;\nselect 1"),
            (std::vector<std::string>{"create table a(x);", "insert into a values (';');", "-- c;\nselect 1"}));
  EXPECT_EQ(SplitGoBatches("create table a (x int)\ngo\n  GO  \ninsert into a values (1)\r\nGo\n"),
            (std::vector<std::string>{"create table a (x int)\n", "insert into a values (1)\r\n"}));
  // A batch is the script's own text: line breaks inside a literal stay as written.
  EXPECT_EQ(SplitGoBatches("insert into t values ('a\r\nb\rc')\r\nGO\r\nselect 1"),
            (std::vector<std::string>{"insert into t values ('a\r\nb\rc')\r\n", "select 1"}));
  EXPECT_EQ(ColonParamsToAt("select ':a', [x:y], :p_a_0, \"q:z\" -- :c\n, 1::int, :b"),
            "select ':a', [x:y], @p_a_0, \"q:z\" -- :c\n, 1::int, @b");
  EXPECT_EQ(ColonParamsToAt("values (:a, :ab, :c)", {{"ab", "N''"}, {"c", "0x"}}), "values (@a, N'', 0x)");
}

TEST(MsSqlLoneSelect, OnlyABatchOfOneSelectIsTakenAndItsClosingOrderIsSetApart) {
  struct Case {
    std::string sql;
    std::string text, rows, orderBy;
  };
  const std::vector<Case> taken = {
      {"select v from t", "select v from t", "select v from t", ""},
      {"  SELECT v FROM t ; -- done\n/* and /* nested */ */", "  SELECT v FROM t ", "  SELECT v FROM t ", ""},
      {"select a from t union all select b from u", "select a from t union all select b from u",
       "select a from t union all select b from u", ""},
      {"select v from t where x = 'a; insert'' t' -- ; delete\n and [insert] = 1",
       "select v from t where x = 'a; insert'' t' -- ; delete\n and [insert] = 1",
       "select v from t where x = 'a; insert'' t' -- ; delete\n and [insert] = 1", ""},
      {"select v from t order by id desc, v", "select v from t order by id desc, v", "select v from t ", "id desc, v"},
      {"select top (5) v from t order by id;", "select top (5) v from t order by id", "select top (5) v from t order by id",
       "id"},
      {"select v from t order by id offset 5 rows fetch next 5 rows only",
       "select v from t order by id offset 5 rows fetch next 5 rows only",
       "select v from t order by id offset 5 rows fetch next 5 rows only", "id"},
      {"select row_number() over (order by y) r from t", "select row_number() over (order by y) r from t",
       "select row_number() over (order by y) r from t", ""},
  };
  for (const Case& c : taken) {
    std::optional<TLoneSelect> select = LoneSelect(c.sql);
    ASSERT_TRUE(select.has_value()) << c.sql;
    EXPECT_EQ(select->text, c.text) << c.sql;
    EXPECT_EQ(select->rows, c.rows) << c.sql;
    EXPECT_EQ(select->orderBy, c.orderBy) << c.sql;
  }
  for (const char* sql : {"", "insert into t select 1", "select 1 select 2", "select 1; select 2", "select 1 update t set a = 1",
                          "select * into x from t", "with c as (select 1 a) select a from c", "(select 1)",
                          "select v from t order by id for xml path", "select v from t order by id option (recompile)",
                          "select 'open", "select 1 /* open", "select (1", "select 1)", "exec sp_who",
                          "select v from t order by id union select 2"}) {
    EXPECT_FALSE(LoneSelect(sql).has_value()) << sql;
  }
}

class MsSqlProviderTest : public ::testing::Test {
 protected:
  std::unique_ptr<TUniConnection> Connect() {
    return test::TestServerConnection(server_);
  }
  TdsTestServer server_;
};

TEST_F(MsSqlProviderTest, ParametersAndResultTypesRoundTrip) {
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  db.Open();
  db.ExecSQL("create table t (id bigint, n nvarchar(max), v varchar(10), d decimal(38,10), f float, b varbinary(max), "
             "dt datetime2(7), ok bit)");
  std::string longText(300000, 'x');
  longText += "\xE4\xB8\xAD\xF0\x9F\x98\x80";
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  int64_t changed = db.ExecSQL("insert into t values (:id, :n, :v, :d, :f, :b, :dt, :ok)",
                               {{"id", TParamValue::Integer(-9223372036854775807LL)}, {"n", TParamValue::Text(longText)},
                                {"v", TParamValue::Text("")}, {"d", TParamValue::Text("1234567890123456789012345678.0123456789")},
                                {"f", TParamValue::Float(0.1)}, {"b", TParamValue::Bytes(bytes)},
                                {"dt", TParamValue::Text("2024-02-29 23:59:59.1234567")}, {"ok", TParamValue::Text("true")}});
  EXPECT_EQ(changed, 1);
  db.ExecSQL("insert into t (id) values (:id)", {{"id", TParamValue::Null()}});
  TUniQuery q(&db);
  q.SQL = "select id, n, v, d, f, b, dt, ok from t order by id desc";
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.AsString(0), "-9223372036854775807");
  EXPECT_EQ(q.AsString(1).size(), longText.size());
  EXPECT_TRUE(q.AsString(1) == longText) << "MAX values are not cut at 64 KB";
  EXPECT_FALSE(q.IsNull(2));
  EXPECT_EQ(q.AsString(2), "") << "an empty string stays an empty string";
  EXPECT_EQ(q.AsString(3), "1234567890123456789012345678.0123456789");
  EXPECT_EQ(q.AsString(4), "0.1");
  EXPECT_EQ(q.AsString(5).size(), bytes.size());
  EXPECT_TRUE(q.AsString(5) == bytes) << "binary values come back byte for byte";
  EXPECT_EQ(q.AsString(6), "2024-02-29 23:59:59.1234567");
  EXPECT_EQ(q.AsString(7), "True");
  EXPECT_EQ(q.Field(0).type, TFieldType::Largeint);
  EXPECT_EQ(q.Field(3).type, TFieldType::FMTBcd);
  EXPECT_EQ(q.Field(6).type, TFieldType::TimeStamp);
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.IsNull(0));
  EXPECT_TRUE(q.IsNull(1));
}

TEST_F(MsSqlProviderTest, LongParameterizedStatementsRun) {
  // A statement with parameters past 4,000 characters (a wide table's insert, say), or with so
  // many parameters that their declarations pass 4,000 characters: sp_executesql takes both only
  // as Unicode texts.
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  db.Open();
  struct Case {
    const char* what;
    int params;
    size_t padding;  // characters of a comment in the statement
  };
  const Case cases[] = {{"a long statement", 1, 5000}, {"many parameters", 300, 0}, {"both, in Unicode", 300, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sql = "select :p0";
    std::vector<TParam> params{{"p0", TParamValue::Integer(0)}};
    for (int i = 1; i < c.params; ++i) {
      sql += " + :p" + std::to_string(i);
      params.push_back({"p" + std::to_string(i), TParamValue::Integer(i)});
    }
    std::string comment;
    while (comment.size() < c.padding) comment += "\xC3\xBC";  // "ü"
    sql += " as total /* " + comment + " */";
    TUniQuery q(&db);
    q.SQL = sql;
    q.Params = params;
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString(0), std::to_string(c.params * (c.params - 1) / 2));
  }
}

TEST_F(MsSqlProviderTest, ServerErrorsCarryTheirNumberAndText) {
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  db.Open();
  db.ExecSQL("create table k (id int primary key)");
  db.ExecSQL("insert into k values (1)");
  try {
    db.ExecSQL("insert into k values (:id)", {{"id", TParamValue::Integer(1)}});
    FAIL();
  } catch (const EDatabaseError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("2627"), std::string::npos) << text;
    EXPECT_NE(text.find("Violation of PRIMARY KEY constraint"), std::string::npos) << text;
    // The cause, not the "statement has been terminated" that follows it.
    EXPECT_EQ(e.Number(), 2627);
    EXPECT_EQ(e.Severity(), 14);
    EXPECT_EQ(e.Facts().ServerMessage.rfind("Violation of PRIMARY KEY constraint", 0), 0u) << e.Facts().ServerMessage;
    EXPECT_FALSE(e.ConnectionLost());
  }
  // The connection stays usable after an error.
  TUniQuery q(&db);
  q.SQL = "select count(*) from k";
  q.Open();
  EXPECT_EQ(q.AsString(0), "1");
}

TEST_F(MsSqlProviderTest, ALostConnectionIsToldFromARefusedStatementAndNamedOnce) {
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  db.Open();
  db.ExecSQL("create table k (id int)");
  db.ExecSQL("dbcc tdstest_disconnect(1)");
  try {
    db.ExecSQL("insert into k values (1)");
    FAIL() << "the statement that lost its connection succeeded";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.what();
  }
  try {
    db.ExecSQL("insert into k values (2)");
    FAIL() << "a statement on a dead connection succeeded";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.what();
    const std::string text = e.what();
    const std::string firstLine = text.substr(0, text.find('\n'));
    EXPECT_EQ(text.find(firstLine, firstLine.size()), std::string::npos) << "a message repeated: " << text;
    EXPECT_EQ(text.find("SQL Server error"), std::string::npos) << "the client's error is not the server's: " << text;
  }
}

TEST_F(MsSqlProviderTest, TransactionsCommitAndRollBack) {
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  db.Open();
  db.ExecSQL("create table tx (a int)");
  db.StartTransaction();
  db.ExecSQL("insert into tx values (1)");
  db.Rollback();
  db.StartTransaction();
  db.ExecSQL("insert into tx values (2)");
  db.Commit();
  TUniQuery q(&db);
  q.SQL = "select sum(a), count(*) from tx";
  q.Open();
  EXPECT_EQ(q.AsString(0), "2");
  EXPECT_EQ(q.AsString(1), "1");
}

TEST_F(MsSqlProviderTest, LoginFailuresSayWhy) {
  struct Case {
    std::function<void(TUniConnection&)> change;
    std::string expected;
  } cases[] = {
      {[](TUniConnection& c) { c.Password = "wrong"; }, "Login failed for user 'sa'."},
      {[](TUniConnection& c) { c.Database = "nosuchdb"; }, "Cannot open database \"nosuchdb\""},
      {[](TUniConnection& c) { c.Port = 1; }, "Unable to connect"},
      {[](TUniConnection& c) { c.Server = "no-such-host.invalid"; }, "Unknown host machine name"},
  };
  for (const auto& c : cases) {
    auto dbHolder = Connect();
    TUniConnection& db = *dbHolder;
    db.LoginTimeout = 3;
    c.change(db);
    try {
      db.Open();
      ADD_FAILURE() << c.expected;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST_F(MsSqlProviderTest, ScriptsStopAtTheFirstFailingBatch) {
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  db.Open();
  TUniScript script(&db);
  std::string failed;
  script.OnError = [&](const std::string& statement, const std::string&) { failed = statement; };
  EXPECT_THROW(script.Execute("create table s (a int)\nGO\ninsert into s values ('x')\nGO\ninsert into s values (3)\n"),
               std::runtime_error);
  EXPECT_EQ(failed, "insert into s values ('x')\n");
  TUniQuery q(&db);
  q.SQL = "select count(*) from s";
  q.Open();
  EXPECT_EQ(q.AsString(0), "0");
}

// A long N-value reaches the client in chunks of the server's choosing, and a chunk may end
// between the two halves of a surrogate pair (or of any character). The values below put such a
// pair, or a single character, at the first and second chunk boundary with different text before
// it; each comes back byte for byte, and so do the fields the result describes.
TEST_F(MsSqlProviderTest, LongTextsComeBackWholeWhereverTheirChunksEnd) {
  auto dbHolder = Connect();
  TUniConnection& db = *dbHolder;
  // As the window's result views open their connections.
  SetOptionValue(db.SpecificOptions, "WholeLongTexts", "True");
  db.Open();
  db.ExecSQL("create table chunks (id int, v nvarchar(max), c varchar(max))");
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  auto repeat = [](const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  // UTF-16 offsets: the first chunk ends after 32768 units, the second after 65536.
  const std::vector<std::string> values = {
      "a" + repeat(emoji, 20000),                                  // a pair across the first boundary
      "abc" + repeat(emoji, 20000),                                // the same, after three units
      repeat("a", 32767) + emoji + "z",                            // the pair is the first chunk's last read
      repeat("a", 32768) + "b" + repeat(emoji, 20000),             // a pair across the second boundary
      repeat("\xC3\xA9", 32767) + "\xE4\xB8\xAD" + "\xC3\xBC" + repeat("a", 100),  // single units around it
      repeat(emoji, 16383) + "a" + emoji + "b",                    // a pair just after a whole-pair chunk end
  };
  for (size_t i = 0; i < values.size(); ++i) {
    db.ExecSQL("insert into chunks (id, v, c) values (:id, :v, :c)",
               {{"id", TParamValue::Integer(static_cast<int64_t>(i))}, {"v", TParamValue::Text(values[i])},
                {"c", TParamValue::Text(repeat("x", 70000 + i))}});
  }
  db.ExecSQL("insert into chunks (id) values (99)");

  TUniQuery q(&db);
  q.SQL = "select id, v, c from chunks";
  q.Open();
  ASSERT_EQ(q.FieldCount(), 3);
  EXPECT_EQ(q.Field(1).name, "v");
  EXPECT_EQ(q.Field(1).type, TFieldType::FixedChar) << "the N-column keeps the kind db-lib gives nvarchar(max)";
  EXPECT_EQ(q.Field(1).size, 2147483647);
  std::vector<bool> seen(values.size(), false);
  int rows = 0;
  for (; !q.Eof(); q.Next()) {
    ++rows;
    const int id = std::stoi(std::string(q.AsString(0)));
    if (id == 99) {
      EXPECT_TRUE(q.IsNull(1));
      EXPECT_TRUE(q.IsNull(2));
      continue;
    }
    ASSERT_LT(static_cast<size_t>(id), values.size());
    seen[static_cast<size_t>(id)] = true;
    const std::string_view got = q.AsString(1);
    const std::string& want = values[static_cast<size_t>(id)];
    ASSERT_EQ(got.size(), want.size()) << "value " << id;
    EXPECT_TRUE(got == want) << "value " << id << " differs first at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    EXPECT_EQ(q.AsString(2), repeat("x", 70000 + static_cast<size_t>(id)));
  }
  EXPECT_EQ(rows, static_cast<int>(values.size()) + 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(values.size()));

  // Ordered by a column it returns: the order holds.
  q.SQL = "select id, v from chunks where id < 99 order by id desc";
  q.Open();
  for (size_t id = values.size(); id-- > 0; q.Next()) {
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString(0), std::to_string(id));
    EXPECT_TRUE(q.AsString(1) == values[id]) << "value " << id << " in order";
  }
  EXPECT_TRUE(q.Eof());

  // With parameters, the statement goes through sp_executesql in either form.
  q.SQL = "select v from chunks where id = :id";
  q.SetParam("id", TParamValue::Integer(0));
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.AsString(0) == values[0]) << "a parameterized query";
  q.Params.clear();

  // Ordered by a column it does not return, the query cannot be read through a derived table and
  // runs as written: values whose chunks end between characters still come back, in order.
  q.SQL = "select v from chunks where id in (2, 4) order by id desc";
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.AsString(0) == values[4]);
  q.Next();
  ASSERT_FALSE(q.Eof());
  EXPECT_TRUE(q.AsString(0) == values[2]);
  q.Next();
  EXPECT_TRUE(q.Eof());

  // The connection stays usable, and other statements are not touched.
  q.SQL = "select count(*) from chunks where v is not null";
  q.Open();
  EXPECT_EQ(q.AsString(0), std::to_string(values.size()));
}

}  // namespace
}  // namespace quarrow
