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
      {"char(10)", "nvarchar(10)", "nvarchar(10)"},  // nchar would pad shorter values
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

TEST(TypeMapTest, WhatTheColumnHoldsWidensItsType) {
  auto integers = [](int64_t low, int64_t high) {
    return TColumnProfile{.Integers = 2, .MinInteger = low, .MaxInteger = high, .LongestValueText = 20, .LongestBytes = 20};
  };
  auto reals = [](int64_t notPlain, int before, int after) {
    return TColumnProfile{.Reals = 2, .RealsNotPlain = notPlain, .RealDigitsBeforePoint = before, .RealDigitsAfterPoint = after};
  };
  auto texts = [](int64_t count, int64_t longest) {
    return TColumnProfile{.Texts = count, .TextsBesideNullWords = count, .LongestText = longest};
  };
  TColumnProfile mixed = integers(1, 5);
  mixed.Reals = 1;
  mixed.RealDigitsAfterPoint = 2;
  TColumnProfile hugeAndReal = integers(0, int64_t{1} << 60);
  hugeAndReal.Reals = 1;
  hugeAndReal.RealsNotPlain = 1;
  TColumnProfile numbersAndTexts = integers(1, 2);
  numbersAndTexts.Texts = numbersAndTexts.TextsBesideNullWords = 1;
  TColumnProfile nullWords = integers(1, 2);
  nullWords.Texts = 3;  // "", "-", "N/A": a number column reads them as NULL
  TColumnProfile blob = texts(1, 3);
  blob.Blobs = 1;
  struct Case {
    const char* declared;
    TColumnProfile values;
    const char* type;
  };
  const Case cases[] = {
      {"", integers(-5, 9), "bigint"},
      {"", mixed, "float"},
      {"", hugeAndReal, "nvarchar(MAX)"},  // float would round the integer, no decimal takes the real
      {"", texts(2, 4000), "nvarchar(4000)"},
      {"", texts(2, 4001), "nvarchar(MAX)"},
      {"", numbersAndTexts, "nvarchar(MAX)"},
      {"", blob, "varbinary(MAX)"},
      {"", TColumnProfile{}, "varbinary(MAX)"},
      {"blob", texts(1, 7), "nvarchar(7)"},
      {"json", texts(1, 300), "nvarchar(300)"},
      {"varchar(40)", texts(1, 1000), "nvarchar(1000)"},
      {"varchar(40)", texts(1, 3), "nvarchar(40)"},
      {"varchar", texts(1, 300), "nvarchar(300)"},
      {"text", blob, "varbinary(MAX)"},
      {"numeric(10,2)", reals(0, 3, 3), "numeric(11,3)"},
      {"numeric(10,2)", reals(0, 9, 1), "numeric(11,2)"},
      {"decimal(10,2)", integers(0, 123456789012), "decimal(14,2)"},
      {"numeric(38,2)", reals(0, 37, 2), "float"},
      {"numeric(10,2)", reals(1, 1, 1), "float"},
      {"numeric", integers(1, 2), "bigint"},
      {"numeric", reals(0, 3, 4), "numeric(38,4)"},
      {"numeric", reals(0, 3, 0), "numeric(38,0)"},
      {"numeric", reals(1, 3, 4), "float"},
      {"numeric", nullWords, "bigint"},
      {"numeric(10,2)", TColumnProfile{}, "numeric(10,2)"},
      {"integer", mixed, "decimal(38,2)"},
      {"integer", numbersAndTexts, "nvarchar(MAX)"},
      {"int", nullWords, "bigint"},
      {"tinyint", integers(0, 200), "int"},
      {"tinyint", integers(0, 5000000000), "bigint"},
      {"boolean", integers(0, 1), "bit"},
      {"boolean", integers(0, 5), "bigint"},
      {"real", reals(1, 400, 0), "float"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SqliteTypeForSqlServer(c.declared, 15, c.values), c.type) << "'" << c.declared << "' -> " << c.type;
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
