// Keys and indexes of a created table fitted to SQL Server's key limits: bounded types from the
// data, whole keys left out with their reason, the index limit by server version.
#include <gtest/gtest.h>

#include "platform/TextUtil.h"
#include "tables/USqlServerKeys.h"

namespace quarrow {
namespace {

TEST(SqlServerKeysTest, KeyBytesByType) {
  const std::pair<const char*, int64_t> cases[] = {
      {"bigint", 8},          {"int", 4},          {"bit", 1},           {"float", 8},
      {"nvarchar(10)", 20},   {"nchar(3)", 6},     {"varchar(7)", 7},    {"varbinary(16)", 16},
      {"decimal(9,2)", 5},    {"numeric(38,0)", 17}, {"decimal(19,4)", 9}, {"datetime2(7)", 8},
      {"date", 3},            {"nvarchar(MAX)", -1}, {"varbinary(MAX)", -1}, {"ntext", -1},
      {"image", -1},          {"xml", -1},
  };
  for (const auto& [type, bytes] : cases) EXPECT_EQ(SqlServerKeyBytes(type), bytes) << type;
}

TEST(SqlServerKeysTest, KeysFitTheDataOrAreLeftOutWhole) {
  auto text = [](int64_t longest, int64_t nulls = 0) {
    TColumnProfile p;
    p.Texts = 2;
    p.Nulls = nulls;
    p.LongestText = p.LongestValueText = longest;
    p.LongestBytes = longest;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> columns;  // name, type
    std::vector<std::pair<const char*, TColumnProfile>> values;
    const char* primaryKey;  // columns joined by ",", "" for none
    const char* index;       // columns of one unique index, "" for none
    int version;
    const char* keptKey;     // as created, "" when left out
    bool indexKept;
    std::vector<std::pair<const char*, const char*>> types;  // afterwards
    const char* notice;  // "" for none
  };
  const Case cases[] = {
      {"text column of a two-column key gets its data's length",
       {{"a", "bigint"}, {"b", "nvarchar(MAX)"}}, {{"b", text(12)}}, "a,b", "", 15, "a,b", false,
       {{"b", "nvarchar(12)"}}, ""},
      {"declared lengths give way to the data's within 900 bytes",
       {{"a", "nvarchar(400)"}, {"b", "nvarchar(400)"}}, {{"a", text(3)}, {"b", text(5)}}, "a,b", "", 15, "a,b", false,
       {{"a", "nvarchar(3)"}, {"b", "nvarchar(5)"}}, ""},
      {"declared lengths within the limit stay",
       {{"a", "nvarchar(40)"}}, {{"a", text(3)}}, "a", "", 15, "a", false, {{"a", "nvarchar(40)"}}, ""},
      {"a key beyond 900 bytes is left out, never narrowed",
       {{"a", "bigint"}, {"b", "nvarchar(MAX)"}}, {{"b", text(600)}}, "a,b", "", 15, "", false,
       {{"a", "bigint"}, {"b", "nvarchar(MAX)"}},
       "The table dbo.T is created without its primary key (a, b): its columns take up to 1208 bytes, more than the "
       "900 bytes SQL Server allows for a primary key."},
      {"a value beyond any sized type",
       {{"b", "nvarchar(MAX)"}}, {{"b", text(5000)}}, "b", "", 15, "", false, {{"b", "nvarchar(MAX)"}},
       "The table dbo.T is created without its primary key (b): the longest value of b has 5000 characters, more than "
       "an index takes."},
      {"a key column holding NULL", {{"b", "nvarchar(10)"}}, {{"b", text(3, 1)}}, "b", "", 15, "", false, {},
       "The table dbo.T is created without its primary key (b): b holds NULL, which a primary key does not take."},
      {"a unique index takes 1700 bytes from SQL Server 2016 on",
       {{"u", "nvarchar(MAX)"}}, {{"u", text(800)}}, "", "u", 13, "", true, {{"u", "nvarchar(800)"}}, ""},
      {"and 900 before",
       {{"u", "nvarchar(MAX)"}}, {{"u", text(800)}}, "", "u", 12, "", false, {{"u", "nvarchar(MAX)"}},
       "The table dbo.T is created without the index ux (u): its columns take up to 1600 bytes, more than the 900 bytes "
       "SQL Server allows for an index key."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTableInfo info;
    info.SchemaName = "dbo";
    info.TableName = "T";
    for (const auto& [name, type] : c.columns) {
      info.FieldNames.push_back(name);
      info.FieldTypes.Set(name, type);
    }
    int position = 0;
    for (const auto& column : SplitString(c.primaryKey, ",")) {
      if (!column.empty()) info.PrimaryKeys.Set(column, std::to_string(++position));
    }
    if (*c.index != '\0') {
      info.IndexColumns.Set("ux", c.index);
      info.IndexKinds.Set("ux", "UNIQUE");
    }
    TColumnProfiles values;
    for (const auto& [name, profile] : c.values) values.Set(name, profile);
    std::vector<std::string> notices;
    FitKeysForSqlServer(info, &values, c.version, notices);

    std::string key;
    for (const auto& column : info.FieldNames) {
      if (TextToBool(info.PrimaryKeys.Value(column))) key += (key.empty() ? "" : ",") + column;
    }
    EXPECT_EQ(key, c.keptKey);
    EXPECT_EQ(info.IndexColumns.Has("ux"), c.indexKept);
    for (const auto& [name, type] : c.types) EXPECT_EQ(info.FieldTypes.Value(name), type) << name;
    if (*c.notice == '\0') {
      EXPECT_TRUE(notices.empty()) << notices.front();
    } else {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0], c.notice);
    }
  }
}

}  // namespace
}  // namespace quarrow
