// CREATE TABLE and index statements, name cleaning and validation, and the translation of a
// SQLite table's structure for SQL Server.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "tables/UTableCreator.h"
#include "tables/UTableInfoMapper.h"

namespace quarrow {
namespace {

TTableInfo Table(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> columns) {
  TTableInfo info;
  info.SchemaName = "dbo";
  info.TableName = name;
  for (const auto& [column, type] : columns) {
    info.FieldNames.push_back(column);
    info.FieldTypes.Set(column, type);
  }
  return info;
}

TEST(TableCreatorTest, SqlServerStatements) {
  TMsSqlTableCreator creator;
  TTableInfo info = Table("T", {{"id", "bigint"}, {"name", "varchar(50)"}});
  info.PrimaryKeys.Set("id", "-1");
  creator.SetTableInfo(&info);
  creator.BuildSql();
  EXPECT_EQ(creator.CreateSql,
            "create table [dbo].[T] (\r\n[id] bigint not null ,\r\n[name] varchar(50),\r\nCONSTRAINT [pk_T] PRIMARY "
            "KEY([id])\r\n)");

  info.Identities.Set("id", "-1");
  info.Defaults.Set("name", "it's");
  info.NotNull.Set("name", "-1");  // not a key, NOT NULL in the source: kept
  creator.BuildSql();
  EXPECT_NE(creator.CreateSql.find("[id] bigint not null  IDENTITY,\r\n"), std::string::npos) << creator.CreateSql;
  EXPECT_NE(creator.CreateSql.find("[name] varchar(50) DEFAULT N'it''s'  not null ,\r\n"), std::string::npos)
      << creator.CreateSql;

  info.DefaultExpressions.Set("name", "-1");
  info.Defaults.Set("name", "getutcdate()");
  creator.BuildSql();
  EXPECT_NE(creator.CreateSql.find("DEFAULT (getutcdate()) "), std::string::npos) << creator.CreateSql;
}

TEST(TableCreatorTest, SqliteAutoIncrementKeyAndIndexNames) {
  TSqliteTableCreator creator;
  TTableInfo info = Table("T", {{"id", "integer"}, {"name", "text"}});
  info.SchemaName.clear();
  info.PrimaryKeys.Set("id", "-1");
  info.Identities.Set("id", "-1");
  info.IndexKinds.Set("ix", "NON_UNIQUE");
  info.IndexColumns.Set("ix", "name");
  info.IndexKinds.Set("uk", "UNIQUE");
  info.IndexColumns.Set("uk", "id,name");  // holds the key column: not created
  creator.SetTableInfo(&info);
  creator.BuildSql();
  EXPECT_EQ(creator.CreateSql, "create table [T] (\r\n[id] integer not null  PRIMARY KEY AUTOINCREMENT,\r\n[name] text\r\n)");
  ASSERT_EQ(creator.IndexSqls.size(), 1u);
  EXPECT_EQ(creator.IndexSqls[0], "create index [ix_T] on [T] ([name])");

  TMsSqlTableCreator mssql;
  info.SchemaName = "dbo";
  mssql.SetTableInfo(&info);
  mssql.BuildSql();
  ASSERT_EQ(mssql.IndexSqls.size(), 1u);
  EXPECT_EQ(mssql.IndexSqls[0], "create index [ix] on [dbo].[T] ([name])");
}

TEST(TableCreatorTest, LongAndRepeatedColumnNames) {
  TMsSqlTableCreator creator;
  std::string long1 = std::string(130, 'a');
  std::string long2 = std::string(128, 'a') + "b";
  TTableInfo info = Table("T", {{long1.c_str(), "int"}, {long2.c_str(), "int"}, {"X", "int"}, {"x", "int"}});
  creator.SetTableInfo(&info);
  creator.BuildSql();
  EXPECT_EQ(creator.ColumnNames[0], std::string(128, 'a'));
  EXPECT_EQ(creator.ColumnNames[1], std::string(126, 'a') + "_2");
  EXPECT_EQ(creator.ColumnNames[3], "x_2");
}

TEST(TableCreatorTest, NamesAreCleanedAndValidated) {
  TMsSqlTableCreator creator;
  EXPECT_EQ(creator.CleanTableName("my table-1"), "my_table_1");
  EXPECT_EQ(creator.CleanTableName("[order (old)]"), "order_old");
  EXPECT_EQ(creator.CleanFieldName("a.b.c"), "c");
  EXPECT_EQ(creator.CleanFieldName("items.item.name"), "name");
  EXPECT_EQ(creator.CleanFieldName("orders.order"), "orders_order");
  EXPECT_EQ(creator.CleanFieldName("unit price"), "unit_price");
  EXPECT_EQ(creator.ValidateFieldName("a(b)"), "Field Name can not contain char \" ( )  \".");
  EXPECT_EQ(creator.ValidateFieldName("ok_name"), "");
  EXPECT_EQ(creator.ValidateTableName(std::string(300, 't')), "Table Name length can not > 255.");
}

TEST(TableCreatorTest, SqliteStructureForSqlServer) {
  RegisterProgramClasses();
  TTableInfo info = Table("T", {{"id", "integer"}, {"name", "text"}, {"flag", "boolean"}, {"n", "int"},
                                {"t", "text"}, {"at", "datetime"}, {"d", "date"}, {"r", "real"}});
  info.PrimaryKeys.Set("id", "1");
  info.Identities.Set("id", "-1");
  info.Defaults.Set("id", "");
  info.Defaults.Set("name", "'x'");
  info.Defaults.Set("flag", "'true'");
  info.Defaults.Set("n", "NULL");
  info.Defaults.Set("t", "NULL");
  info.Defaults.Set("at", "CURRENT_TIMESTAMP");
  info.Defaults.Set("d", "(date('now','localtime'))");
  info.Defaults.Set("r", "random()");
  info.IndexKinds.Set("u_name", "UNIQUE");
  info.IndexColumns.Set("u_name", "name");
  TTableInfoMapper mapper;
  mapper.TypeMap.SetServerMajorVersion(15);
  mapper.SourceKind = "SQLite";
  mapper.DestKind = "SQL Server";
  mapper.SourceKindKey = "sqlite";
  mapper.DestKindKey = "mssql";
  mapper.MapStructure(info);
  EXPECT_EQ(info.FieldTypes.Value("id"), "bigint");
  EXPECT_EQ(info.FieldTypes.Value("name"), "nvarchar(MAX)");
  EXPECT_EQ(info.Defaults.Value("name"), "x");
  EXPECT_EQ(info.Defaults.Value("flag"), "1");
  EXPECT_EQ(info.Defaults.Value("n"), "");  // DEFAULT NULL is no default
  EXPECT_EQ(info.Defaults.Value("t"), "");
  EXPECT_EQ(info.Defaults.Value("at"), "sysutcdatetime()");
  EXPECT_EQ(info.DefaultExpressions.Value("at"), "-1");
  // Defaults Quarrow cannot translate are left out, never turned into a literal.
  EXPECT_EQ(info.Defaults.Value("d"), "");
  EXPECT_EQ(info.Defaults.Value("r"), "");
  // Without the values of the column, no bounded type is known for the text column of the
  // unique index: it is left out, and said so.
  EXPECT_FALSE(info.IndexKinds.Has("u_name"));
  EXPECT_EQ(info.PrimaryKeys.Value("id"), "-1");
  std::string notices;
  for (const auto& notice : mapper.Notices) notices += notice.Text + "\n";
  EXPECT_NE(notices.find("The table dbo.T is created without the index u_name (name): name is of type nvarchar(MAX), "
                         "which no index takes.\n"),
            std::string::npos)
      << notices;
  EXPECT_NE(notices.find("The table dbo.T is created without the default (date('now','localtime')) of column d: it has "
                         "no SQL Server equivalent.\n"),
            std::string::npos)
      << notices;

  TMsSqlTableCreator creator;
  creator.SetTableInfo(&info);
  creator.BuildSql();
  EXPECT_NE(creator.CreateSql.find("[id] bigint not null  IDENTITY,"), std::string::npos) << creator.CreateSql;
  EXPECT_NE(creator.CreateSql.find("[at] datetime2(7) DEFAULT (sysutcdatetime()) ,"), std::string::npos) << creator.CreateSql;
  EXPECT_NE(creator.CreateSql.find("[name] nvarchar(MAX) DEFAULT N'x' ,"), std::string::npos) << creator.CreateSql;
}

TEST(TableCreatorTest, SqliteDefaultsForSqlServer) {
  struct Case {
    const char* sqlite;
    const char* sourceType;
    const char* destType;
    const char* value;
    bool expression;
    bool warns;
  };
  const Case cases[] = {
      {"NULL", "int", "bigint", "", false, false},
      {"null", "text", "nvarchar(MAX)", "", false, false},
      {"42", "integer", "bigint", "42", false, false},
      {"+7", "int", "bigint", "7", false, false},
      {"-1.5e3", "real", "float", "-1.5e3", false, false},
      {"0x1F", "int", "bigint", "31", false, false},
      {"((0))", "int", "bigint", "0", false, false},
      {"'abc'", "text", "nvarchar(MAX)", "abc", false, false},
      {"'it''s'", "text", "nvarchar(MAX)", "it's", false, false},
      {"\"dq\"", "text", "nvarchar(MAX)", "dq", false, false},
      {"('x')", "varchar(5)", "nvarchar(5)", "x", false, false},
      {"''", "text", "nvarchar(MAX)", "N''", true, false},
      {"TRUE", "boolean", "bit", "1", false, false},
      {"'true'", "boolean", "bit", "1", false, false},
      {"'no'", "boolean", "bit", "0", false, false},
      {"5", "boolean", "bit", "1", false, false},
      {"X'00ff'", "blob", "varbinary(MAX)", "0x00FF", true, false},
      {"'ab'", "", "varbinary(MAX)", "0x6162", true, false},
      {"CURRENT_TIMESTAMP", "datetime", "datetime2(7)", "sysutcdatetime()", true, false},
      {"X'00ff'", "text", "nvarchar(MAX)", "", false, true},
      {"(1+1)", "int", "bigint", "", false, true},
      {"'abc'", "int", "bigint", "", false, true},
      {"random()", "int", "bigint", "", false, true},
      {"(date('now','localtime'))", "date", "date", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sqlite);
    TTranslatedDefault d = SqliteDefaultForSqlServer(c.sqlite, c.sourceType, c.destType);
    EXPECT_EQ(d.Value, c.value);
    EXPECT_EQ(d.IsExpression, c.expression);
    EXPECT_EQ(!d.Warning.empty(), c.warns) << d.Warning;
  }
}

TEST(TableCreatorTest, UniqueIndexesLeaveOutRowsWithANullKeyAsSqliteDoes) {
  TMsSqlTableCreator creator;
  TTableInfo info = Table("T", {{"a", "bigint"}, {"b", "nvarchar(5)"}, {"c", "nvarchar(5)"}});
  info.NotNull.Set("a", "-1");
  info.IndexKinds.Set("ux", "UNIQUE");
  info.IndexColumns.Set("ux", "a,b");
  info.IndexKinds.Set("ua", "UNIQUE");
  info.IndexColumns.Set("ua", "a");
  info.IndexKinds.Set("ix", "NON_UNIQUE");
  info.IndexColumns.Set("ix", "c");
  creator.SetTableInfo(&info);
  creator.BuildSql();
  ASSERT_EQ(creator.IndexSqls.size(), 3u);
  EXPECT_EQ(creator.IndexSqls[0], "create unique index [ux] on [dbo].[T] ([a],[b]) where [b] is not null");
  EXPECT_EQ(creator.IndexSqls[1], "create unique index [ua] on [dbo].[T] ([a])");
  EXPECT_EQ(creator.IndexSqls[2], "create index [ix] on [dbo].[T] ([c])");
  // A unique column is not made NOT NULL: the source takes NULLs in it.
  EXPECT_EQ(creator.CreateSql.find("[b] nvarchar(5) not null"), std::string::npos) << creator.CreateSql;
}

TEST(TableCreatorTest, ClockDefaultsBySqlServerColumnType) {
  struct Case {
    const char* sqlite;
    const char* type;
    const char* expression;
  };
  const Case cases[] = {
      {"CURRENT_TIMESTAMP", "datetime", "getutcdate()"},
      {"current_timestamp", "datetime2(7)", "sysutcdatetime()"},
      {"(datetime('now'))", "datetime2(7)", "sysutcdatetime()"},
      {"CURRENT_DATE", "date", "cast(getutcdate() as date)"},
      {"CURRENT_TIME", "time(7)", "cast(sysutcdatetime() as time)"},
      {"CURRENT_TIMESTAMP", "nvarchar(MAX)", "convert(nvarchar(19), getutcdate(), 120)"},
      {"strftime('%Y-%m-%d %H:%M:%S', 'now')", "datetime2(7)", "sysutcdatetime()"},
      {"strftime('%s','now')", "bigint", "datediff_big(second, '19700101', getutcdate())"},
      {"strftime('%j','now')", "bigint", "?"},
      {"'plain'", "nvarchar(MAX)", ""},
      {"0", "bigint", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SqliteClockDefaultForSqlServer(c.sqlite, c.type), c.expression) << c.sqlite;
}

}  // namespace
}  // namespace quarrow
