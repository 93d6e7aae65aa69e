// SQLite column types as SQL Server column types, for table and query sources, and the server
// version rule.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "tables/UFieldTypeMap.h"

namespace quarrow {
namespace {

TEST(TypeMapTest, SqliteTypesKeepEveryValueOnSqlServer) {
  struct Case {
    const char* declared;
    const char* modern;  // SQL Server 2008 and later
    const char* old;     // SQL Server 2000
  };
  const Case cases[] = {
      {"integer", "bigint", "bigint"},
      {"INT", "bigint", "bigint"},
      {"tinyint", "int", "int"},
      {"smallint", "bigint", "bigint"},  // not listed: INT affinity
      {"unsigned big int", "bigint", "bigint"},
      {"text", "nvarchar(MAX)", "ntext"},
      {"clob", "nvarchar(MAX)", "ntext"},
      {"varchar(50)", "nvarchar(50)", "nvarchar(50)"},
      {"VARCHAR(300)", "nvarchar(300)", "nvarchar(300)"},
      {"nvarchar(5000)", "nvarchar(MAX)", "ntext"},
      {"varchar", "nvarchar(255)", "nvarchar(255)"},
      {"char(10)", "nchar(10)", "nchar(10)"},
      {"varying character(70)", "nvarchar(70)", "nvarchar(70)"},
      {"real", "float", "float"},
      {"double", "float", "float"},
      {"float", "float", "float"},
      {"double precision", "float", "float"},
      {"numeric", "numeric(38,19)", "numeric(38,19)"},
      {"numeric(,)", "numeric(38,19)", "numeric(38,19)"},
      {"decimal(10,2)", "decimal(10,2)", "decimal(10,2)"},
      {"boolean", "bit", "bit"},
      {"blob", "varbinary(MAX)", "image"},
      {"", "varbinary(MAX)", "image"},  // no type: anything, texts and blobs
      {"date", "date", "datetime"},
      {"datetime", "datetime2(7)", "datetime"},
      {"timestamp", "datetime2(7)", "datetime"},
      {"time", "time(7)", "datetime"},
      {"mediumtext", "nvarchar(MAX)", "ntext"},  // TEXT affinity
      {"json", "nvarchar(255)", "nvarchar(255)"},  // NUMERIC affinity keeps other text as text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqliteTypeForSqlServer(c.declared, 15), c.modern) << c.declared;
    EXPECT_EQ(SqliteTypeForSqlServer(c.declared, 8), c.old) << c.declared;
  }
}

TEST(TypeMapTest, TablePairsWithoutSqliteFollowTheNeutralTables) {
  RegisterProgramClasses();
  TDBFieldTypeMap map;
  map.SetServerMajorVersion(15);
  map.SetSourceKind("SQL Server");
  map.SetDestKind("SQLite");
  EXPECT_EQ(map.ConvertType("nvarchar(40)"), "nvarchar(40)");
  EXPECT_EQ(map.ConvertType("image"), "blob");
  EXPECT_EQ(map.ConvertType("uniqueidentifier"), "varchar(255)");
  EXPECT_EQ(map.ConvertType("money"), "numeric");

  TDBFieldTypeMap sqlite;
  sqlite.SetServerMajorVersion(15);
  sqlite.SetSourceKind("SQLite");
  sqlite.SetDestKind("SQL Server");
  TNameValueList in;
  in.Set("id", "integer");
  in.Set("name", "text");
  TNameValueList out = sqlite.MapTypes(in);
  EXPECT_EQ(out.Value("id"), "bigint");
  EXPECT_EQ(out.Value("name"), "nvarchar(MAX)");
}

TEST(TypeMapTest, ServerVersionFromTheBanner) {
  EXPECT_EQ(SqlServerMajorVersionOf("Microsoft SQL Server 2019 (RTM-CU22) (KB5027702) - 15.0.4322.2 (X64)"), 15);
  EXPECT_EQ(SqlServerMajorVersionOf("Microsoft SQL Server  2000 - 8.00.760 (Intel X86)"), 8);
  EXPECT_EQ(SqlServerMajorVersionOf("Microsoft SQL Server 2022 - 16.0.1000.6 (X64) - Developer Edition"), 16);
  EXPECT_EQ(SqlServerMajorVersionOf("no version here"), 0);
}

TEST(TypeMapTest, QueryColumnsByFieldKind) {
  TFieldKindTypeMap map;
  map.SetServerMajorVersion(15);
  map.SetDestKind("SQL Server");
  EXPECT_EQ(map.GetSqlType("ftString"), "nvarchar(4000)");
  EXPECT_EQ(map.GetSqlType("ftMemo"), "nvarchar(MAX)");
  EXPECT_EQ(map.GetSqlType("ftInteger"), "bigint");
  EXPECT_EQ(map.GetSqlType("ftFloat"), "float");
  EXPECT_EQ(map.GetSqlType("ftBlob"), "varbinary(MAX)");
  EXPECT_EQ(map.GetSqlType("ftDateTime"), "datetime2(7)");
  EXPECT_EQ(map.GetSqlType("ftBoolean"), "bit");
  EXPECT_EQ(map.GetSqlType("ftGuid"), "uniqueidentifier");
  EXPECT_EQ(map.GetSqlType("ftSomethingNew"), "nvarchar(MAX)");
  map.SetServerMajorVersion(8);
  EXPECT_EQ(map.GetSqlType("ftMemo"), "ntext");
  EXPECT_EQ(map.GetSqlType("ftDate"), "datetime");
}

}  // namespace
}  // namespace quarrow
