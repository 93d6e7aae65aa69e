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
          {"flag", TFieldType::Boolean}, {"id2", TFieldType::Integer}, {"amount", TFieldType::FMTBcd},
          {"b", TFieldType::VarBytes}, {"r", TFieldType::Float}},
         {"int", "nvarchar(50)", "datetime2", "bit", "int", "decimal(30,10)", "varbinary(max)", "float"});
  table.DateFormats.Set("born", "yyyy-mm-dd");
  table.NullValues.Set("name", "(none)");
  table.LoadType = "Append";
  const std::string sql = creator.CreateWriteSql();
  struct Case {
    size_t column;
    const char* value;
    const char* literal;  // what the column's value expression becomes
  } cases[] = {
      {0, "NumberInt(5)", "convert(int,5)"},
      {0, "1e3", "convert(int,1000)"},
      {0, "1.5", "convert(int,N'1.5')"},  // refused by the server as on the row path, never cut to 1
      {0, "--", "null"},
      {1, "O'Brien", "N'O''Brien'"},
      {1, "O'&Brien", "N'O''&Brien'"},
      {1, "\xE4\xB8\xAD", "N'\xE4\xB8\xAD'"},
      {1, "null", "N'null'"},
      {1, "", "N''"},
      {1, "(None)", "null"},  // the field's NULLIF text
      {1, "says :p_id_0", "N'says :p_id_0'"},
      // A line that reads GO would end a script's batch: the literal is cut inside it.
      {1, "a\r\n go \nb", "convert(nvarchar(max), N'a\r\n g') + N'o \nb'"},
      {1, "GO\nx\nGo", "convert(nvarchar(max), N'GO\nx\nG') + N'o'"},
      {2, "1900-01-01", "convert(datetime2,'1900-01-01')"},
      {2, "N/A", "null"},
      {2, "2020-01-15", "convert(datetime2,'2020-01-15')"},
      {3, "yes", "convert(bit,1)"},
      {3, "", "null"},
      {5, "12.50", "convert(decimal(30,10),12.50)"},
      {5, "1e-07", "convert(decimal(30,10),0.0000001)"},
      {5, "(3)", "convert(decimal(30,10),-3)"},
      {6, "\x01\xff", "0x01FF"},
      {6, "", "0x"},
      {7, "1e-07", "convert(float,N'1e-07')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string out = creator.SubstituteLiteral(sql, c.column, c.value);
    std::string values = out.substr(out.find("values (") + 8);
    std::vector<std::string> expected = creator.ValueExprs;
    expected[c.column] = c.literal;
    EXPECT_EQ(values, JoinStrings(expected, ",") + ") ");
  }
  for (auto [column, value] : {std::pair{0, "nan"}, {3, "maybe"}, {5, "12,50 EUR"}}) {
    EXPECT_THROW(creator.SubstituteLiteral(sql, static_cast<size_t>(column), value), std::runtime_error) << value;
  }
  // One parameter name that begins another is not replaced inside it.
  Fields({{"a", TFieldType::Integer}, {"a", TFieldType::Integer}}, {"", ""});
  std::string two = creator.CreateWriteSql();
  EXPECT_EQ(creator.ParamNames, (std::vector<std::string>{"p_a_0", "p_a_0_001"}));
  EXPECT_EQ(creator.SubstituteLiteral(two, 0, "1").substr(two.find("values")), "values (1,:p_a_0_001) ");
}

TEST_F(SqlCreatorTest, NumbersAreReadUnderTheDecimalMarkOfTheColumnsSamples) {
  Fields({{"amount", TFieldType::FMTBcd}}, {"decimal(10,2)"});
  struct Case {
    TSampleRows samples;
    const char* value;
    const char* converted;  // nullptr: the value fails its row
  } cases[] = {
      {{{"2.75"}, {"1,5"}, {"12,50"}}, "12,50", "12.50"},
      {{{"2.75"}, {"1,5"}, {"12,50"}}, "2.75", nullptr},
      {{{"1,5"}, {"2.75"}}, "2.75", "2.75"},  // undecided: a decimal point
      {{{"1,5"}, {"2.75"}}, "1,5", nullptr},
      {{{"1E5"}, {"100"}}, "100", "100"},
      {{{"1E5"}, {"100"}}, "1E5", "100000"},
      {{}, "1,250", "1250"},
  };
  TParamValue out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    table.ReadSourceSample(c.samples);
    creator.CreateWriteSql();
    if (c.converted == nullptr) {
      EXPECT_THROW(creator.ConvertValue(0, c.value, out), std::runtime_error);
    } else {
      creator.ConvertValue(0, c.value, out);
      EXPECT_EQ(out.text, c.converted);
    }
  }
}

TEST(ValueConverter, NullWords) {
  for (const char* v : {"", " ", "-", "--", "n/a", "N/A", "00-00-0000", "0000-00-00 00:00:00.0", "0/0/0 0:0:0.0"}) {
    EXPECT_TRUE(TValueConverter::IsNullDate(v)) << v;
  }
  // Real dates, and the words that are text.
  for (const char* v : {"null", "NULL", "(null)", "1899-12-31", "1900-01-01", "1900-01-01 00:00:00", "2020-01-01"}) {
    EXPECT_FALSE(TValueConverter::IsNullDate(v)) << v;
  }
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
