#include <gtest/gtest.h>

#include "db/UMsSqlDBHelper.h"
#include "db/USqliteDBHelper.h"

namespace quarrow {
namespace {

TEST(DBHelper, QuoteNameKeepsEveryNameAnIdentifier) {
  TMsSqlDBHelper mssql;
  TSqliteDBHelper sqlite;
  struct Case {
    const char* name;
    const char* mssql;
    const char* sqlite;
  } cases[] = {
      {"Order", "[Order]", "[Order]"},
      {"[Order]", "[Order]", "[Order]"},
      {"a]b", "[a]]b]", "\"a]b\""},
      {"a[b", "[a[b]", "[a[b]"},
      {"x\"y]", "[x\"y]]]", "\"x\"\"y]\""},
      {"[a]]b]", "[a]]b]", "\"[a]]b]\""},
      {"O'Brien", "[O'Brien]", "[O'Brien]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mssql.QuoteName(c.name), c.mssql) << c.name;
    EXPECT_EQ(sqlite.QuoteName(c.name), c.sqlite) << c.name;
  }
}

TEST(DBHelper, QualifiedNamesEscapesAndLimits) {
  TMsSqlDBHelper mssql;
  TSqliteDBHelper sqlite;
  EXPECT_EQ(mssql.QualifiedName("  dbo ", "T1"), "[dbo].[T1]");
  EXPECT_EQ(mssql.QualifiedName("", "T1"), "[T1]");
  EXPECT_EQ(mssql.EscapeText("O'Brien"), "O''Brien");
  EXPECT_EQ(sqlite.GetLimitSql("select * from t", 10), "select * from t limit 10");
  EXPECT_EQ(mssql.GetLimitSql("select * from t", 10), "select top 10 * from t");
  EXPECT_EQ(mssql.GetLimitSql("SELECT a FROM t", 5), "select top 5 a FROM t");
  EXPECT_EQ(mssql.GetTestSql(), "select getdate()");
  EXPECT_EQ(sqlite.GetTestSql(), "");
  EXPECT_EQ(mssql.GetTypedParam("p_a_0", "datetime2"), "convert(datetime2,:p_a_0)");
  EXPECT_EQ(sqlite.GetTypedParam("p_a_0", "text"), ":p_a_0");
  EXPECT_EQ(mssql.QuoteNameList({"a", "b]"}), "[a],[b]]]");
  EXPECT_EQ(mssql.GetCommitCount(), 1000);
  EXPECT_EQ(sqlite.GetStringToDateFunction(TFieldType::Date), "");
}

TEST(DBHelper, UpsertStatements) {
  TMsSqlDBHelper mssql;
  TSqliteDBHelper sqlite;
  EXPECT_EQ(mssql.GetUpsertSql("dbo", "T", {":p_a_0", ":p_b_0"}, {"a", "b"}, "a"),
            "if not exists (select 1 from [dbo].[T] where [a]=:p_a_0)\r\n"
            "\tinsert into [dbo].[T] ([a],[b]) values (:p_a_0,:p_b_0)\r\n"
            "else\r\n"
            "\tupdate [dbo].[T] set [a]=:p_a_0,[b]=:p_b_0 where [a]=:p_a_0");
  EXPECT_EQ(sqlite.GetUpsertSql("dbo", "T", {":p_a_0", ":p_b_0"}, {"a", "b"}, "a"),
            "INSERT OR REPLACE INTO [dbo].[T] ([a],[b])\r\nVALUES (:p_a_0,:p_b_0)");
  EXPECT_THROW(mssql.GetUpsertSql("dbo", "T", {":a"}, {"a"}, "missing"), std::out_of_range);
}

}  // namespace
}  // namespace quarrow
