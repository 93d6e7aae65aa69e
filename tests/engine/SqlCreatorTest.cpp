#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "engine/USqlCreator.h"
#include "engine/USqlWriter.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "platform/TextUtil.h"

namespace quarrow {
namespace {

class SqlCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    table.SetDBKind("MsSql");
    table.SchemaName = "dbo";
    table.TableName = "t";
    creator.SetTableStruct(&table);
  }
  void Fields(std::vector<std::pair<std::string, TFieldType>> fields, std::vector<std::string> types = {}) {
    table.FieldNames.clear();
    table.FieldKinds.clear();
    table.DBTypes.Clear();
    for (size_t i = 0; i < fields.size(); ++i) {
      table.FieldNames.push_back(fields[i].first);
      table.FieldKinds[fields[i].first] = fields[i].second;
      if (i < types.size() && !types[i].empty()) table.DBTypes.Set(fields[i].first, types[i]);
    }
  }

  TTableStruct table;
  TSqlCreator creator;
};

TEST_F(SqlCreatorTest, ParameterNames) {
  std::string forty(40, 'x');
  Fields({{"Order Date", TFieldType::String}, {"Order-Date", TFieldType::String}, {"a/b", TFieldType::String},
          {forty, TFieldType::String}, {forty + "y", TFieldType::String}, {"line\r\nbreak", TFieldType::String}});
  creator.Prepare();
  EXPECT_EQ(creator.ParamNames,
            (std::vector<std::string>{"p_Order_Date_0", "p_Order_Date_0_001", "p_a_0", "p_" + std::string(26, 'x') + "_0",
                                      "p_" + std::string(24, 'x') + "_001", "p_linebreak_0"}));
}

TEST_F(SqlCreatorTest, RowStatementsByLoadType) {
  Fields({{"ID", TFieldType::Integer}, {"NAME", TFieldType::WideString}, {"born", TFieldType::DateTime}},
         {"int", "nvarchar(50)", "datetime2"});
  struct Case {
    const char* loadType;
    std::string sql;
  } cases[] = {
      {"Append",
       "insert into [dbo].[t] ([ID],[NAME],[born]) \r\n  values (convert(int,:p_ID_0),:p_NAME_0,convert(datetime2,:p_born_0)) "},
      {"Replace",
       "insert into [dbo].[t] ([ID],[NAME],[born]) \r\n  values (convert(int,:p_ID_0),:p_NAME_0,convert(datetime2,:p_born_0)) "},
      {"Update",
       "update [dbo].[t] set [NAME]=:p_NAME_0,[born]=convert(datetime2,:p_born_0)\r\nwhere [ID]=convert(int,:p_ID_0) "},
      {"Upsert",
       "if not exists (select 1 from [dbo].[t] where [ID]=convert(int,:p_ID_0))\r\n\tinsert into [dbo].[t] "
       "([ID],[NAME],[born]) values (convert(int,:p_ID_0),:p_NAME_0,convert(datetime2,:p_born_0))\r\nelse\r\n\tupdate "
       "[dbo].[t] set [ID]=convert(int,:p_ID_0),[NAME]=:p_NAME_0,[born]=convert(datetime2,:p_born_0) where "
       "[ID]=convert(int,:p_ID_0)"},
  };
  table.UpdateKey = "id";
  for (const auto& c : cases) {
    table.LoadType = c.loadType;
    EXPECT_EQ(creator.CreateWriteSql(), c.sql) << c.loadType;
  }
  EXPECT_EQ(creator.TruncateSql(), "truncate table [dbo].[t]");
  EXPECT_EQ(creator.DeleteSql(), "delete from [dbo].[t]");
  EXPECT_TRUE(creator.HasDataType("datetime2"));
  EXPECT_FALSE(creator.HasDataType("DATETIME2"));
}

TEST_F(SqlCreatorTest, LiteralsForSqlFiles) {
  Fields({{"id", TFieldType::Integer}, {"name", TFieldType::WideString}, {"born", TFieldType::DateTime},
          {"flag", TFieldType::Boolean}, {"id2", TFieldType::Integer}},
         {"int", "nvarchar(50)", "datetime2", "bit", "int"});
  table.DateFormats.Set("born", "yyyy-mm-dd");
  table.NullValues.Set("name", "NULL");
  table.LoadType = "Append";
  const std::string sql = creator.CreateWriteSql();
  struct Case {
    size_t column;
    const char* value;
    const char* literal;  // what the column's value expression becomes
  } cases[] = {
      {0, "NumberInt(5)", "convert(int,5)"},
      {0, "nan", "convert(int,null)"},
      {0, "--", "convert(int,null)"},
      {1, "O'Brien", "N'O''Brien'"},
      {1, "\xE4\xB8\xAD", "N'\xE4\xB8\xAD'"},
      {1, "null", "null"},
      {1, "Null", "null"},  // the field's NULLIF text
      {1, "says :p_id_0", "N'says :p_id_0'"},
      {2, "1900-01-01", "null"},
      {2, "N/A", "null"},
      {2, "2020-01-15", "convert(datetime2,'2020-01-15')"},
      {3, "yes", "convert(bit,1)"},
      {3, "", "convert(bit,null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out = creator.SubstituteLiteral(sql, c.column, c.value);
    std::string values = out.substr(out.find("values (") + 8);
    std::vector<std::string> expected = creator.ValueExprs;
    expected[c.column] = c.literal;
    EXPECT_EQ(values, JoinStrings(expected, ",") + ") ");
  }
  // One parameter name that begins another is not replaced inside it.
  Fields({{"a", TFieldType::Integer}, {"a", TFieldType::Integer}}, {"", ""});
  std::string two = creator.CreateWriteSql();
  EXPECT_EQ(creator.ParamNames, (std::vector<std::string>{"p_a_0", "p_a_0_001"}));
  EXPECT_EQ(creator.SubstituteLiteral(two, 0, "1").substr(two.find("values")), "values (1,:p_a_0_001) ");
}

TEST_F(SqlCreatorTest, FirstValueFixesTheNumberFormatOfAColumn) {
  Fields({{"amount", TFieldType::Float}}, {"float"});
  creator.CreateWriteSql();
  EXPECT_EQ(creator.ParseNumber(0, "1,5", "SQL"), "1.5");        // decimal comma detected
  EXPECT_EQ(creator.ParseNumber(0, "2", "SQL"), "2");
  EXPECT_EQ(creator.NumberFormats[0], TNumberFormat::nfNethedland);
  creator.Prepare();
  EXPECT_EQ(creator.ParseNumber(0, "1,500", "SQL"), "1500");      // a new run detects again
}

TEST(SqlCreator, NullDates) {
  for (const char* v : {"", "-", "--", "null", "n/a", "N/A", "1899-12-31", "1900-01-01 00:00:00", "00-00-0000"}) {
    EXPECT_TRUE(TSqlCreator::IsNullDate(v)) << v;
  }
  for (const char* v : {"NULL", "1900-01-02", "2020-01-01"}) EXPECT_FALSE(TSqlCreator::IsNullDate(v)) << v;
}

}  // namespace
}  // namespace quarrow

namespace quarrow {
namespace {

TEST(SqlWriter, WritesOneLiteralStatementPerRowAfterADeleteForReplace) {
  RegisterProgramClasses();
  test::TempDir dir;
  TTableStruct table;
  table.SetDBKind("MsSql");
  table.SchemaName = "dbo";
  table.TableName = "t";
  table.LoadType = "Replace";
  table.FieldNames = {"id", "name"};
  table.FieldKinds = {{"id", TFieldType::Integer}, {"name", TFieldType::WideString}};
  table.DBTypes.Set("id", "int");
  TSqlWriter writer;
  writer.SetEncoding("UTF-8");
  writer.SetFileName(dir.File("out.sql"));
  writer.SetTableStruct(&table);
  writer.BeforeWork();
  writer.BeginRecord();
  writer.SetValue(0, "1");
  writer.SetValue(1, "it's");
  writer.Write();
  writer.BeginRecord();
  writer.SetValue(0, "2");
  writer.SetNull(1);
  writer.Write();
  writer.AfterWork();
  EXPECT_EQ(ReadFileBytes(dir.File("out.sql")),
            "delete from [dbo].[t];\r\n"
            "insert into [dbo].[t] ([id],[name]) \r\n  values (convert(int,1),N'it''s') ;\r\n"
            "insert into [dbo].[t] ([id],[name]) \r\n  values (convert(int,2),null) ;\r\n");
}

}  // namespace
}  // namespace quarrow
