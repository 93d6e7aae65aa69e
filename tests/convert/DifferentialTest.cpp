// One SQLite database with every storage class in every declared-type family, and the columns
// real databases get wrong (a varchar(5) holding long text, numeric holding reals, Booleans as
// words, dates in mixed forms, Latin-1 bytes in TEXT), converted by a tables session into tables
// Quarrow creates, through both write paths. Every value read back must equal its source value:
//   - NULL equals NULL; an empty text in a number, bit or date column equals NULL, as such
//     columns read it;
//   - in a bit column the Boolean word means the same truth value (yes, y, t, on, 1 are true);
//   - in a number column (whole numbers, decimal, float, money) the two texts name the same number;
//   - in a date column the value names the instant kInstants gives for the source text;
//   - anything else (texts, bytes) is the same text or the same bytes as SQLite returns them.
// The rows that did not land are exactly the rows the bad-row file holds.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "convert/ConvertFixture.h"
#include "db/UDBDictionary.h"
#include "engine/UDBImportSettings.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"

namespace quarrow::test {
namespace {

// The instant each date text of the source names, as "yyyy-mm-dd hh:mm:ss.fffffff".
const std::map<std::string, std::string> kInstants = {
    {"2020-01-05", "2020-01-05 00:00:00.0000000"},
    {"2020-01-06 10:30:00", "2020-01-06 10:30:00.0000000"},
    {"2020-01-07T08:15:30.25", "2020-01-07 08:15:30.2500000"},
    {"25/01/2020", "2020-01-25 00:00:00.0000000"},
    {"26/01/2020 13:45", "2020-01-26 13:45:00.0000000"},
    {"1900-01-01", "1900-01-01 00:00:00.0000000"},
    {"1899-12-31", "1899-12-31 00:00:00.0000000"},
};

// The source: `classes` holds NULL, an integer, a real, a text and a blob in a column of each
// declared-type family; `typical` holds the columns real databases get wrong (a date column with
// a time among its dates included). Row 4 of `typical` has Latin-1 bytes in TEXT, which must fail
// that row alone.
const char* const kSource[] = {
    "create table classes (id integer primary key, i integer, t text, b blob, u, r real, n numeric, "
    "v varchar(5), bo boolean, d date)",
    "insert into classes values (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    "insert into classes values (2, 42, 42, 42, 42, 42, 42, 42, 42, 42)",
    "insert into classes values (3, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5)",
    "insert into classes values (4, 'word', 'word', 'word', 'word', 'word', 'word', 'word', 'word', 'word')",
    "insert into classes values (5, x'00ff', x'00ff', x'00ff', x'00ff', x'00ff', x'00ff', x'00ff', x'00ff', x'00ff')",
    "insert into classes values (6, -9223372036854775808, '', x'', '', 1e-300, 123456789012345678, 'null', 0, '')",
    "create table typical (id integer primary key, name varchar(5), amount numeric, ratio numeric(10,2), "
    "active boolean, born date, seen datetime, note text, raw)",
    "insert into typical values (1, 'a name far longer than five', 1.5, 123.456, 'yes', '2020-01-05', "
    "'1900-01-01', 'caf\xC3\xA9', 7)",
    "insert into typical values (2, 'short', 0.1, 0.005, 'no', '2020-01-06 10:30:00', '2020-01-07T08:15:30.25', "
    "'NULL', 'text')",
    "insert into typical values (3, '\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80', 1e-7, -99999999.99, "
    "'true', '1899-12-31', '25/01/2020', '', x'0a0d')",
    "insert into typical values (4, 'latin', 2, 1, 'false', '2020-01-05', '26/01/2020 13:45', "
    "CAST(x'436166e9' AS TEXT), NULL)",
    "insert into typical values (5, NULL, 12345678901234567, 42, 'Y', NULL, NULL, NULL, 3.25)",
};

bool IsNumberType(const std::string& type) {
  for (const char* prefix : {"bigint", "int", "smallint", "tinyint", "float", "real", "decimal", "numeric", "money"}) {
    if (StartsText(prefix, type)) return true;
  }
  return false;
}

// The Boolean words and what they mean.
const std::map<std::string, std::string> kTruth = {{"1", "True"},    {"true", "True"},   {"yes", "True"},
                                                   {"y", "True"},    {"t", "True"},      {"on", "True"},
                                                   {"0", "False"},   {"false", "False"}, {"no", "False"},
                                                   {"n", "False"},   {"f", "False"},     {"off", "False"}};

bool IsDateType(const std::string& type) {
  for (const char* prefix : {"date", "datetime", "datetime2", "smalldatetime"}) {
    if (StartsText(prefix, type)) return true;
  }
  return false;
}

// Whether the target's text of a value equals the source's under the comparison above.
bool SameValue(const std::string& type, const std::string& source, const std::string& target) {
  // Number, bit and date columns read the empty text as NULL.
  const bool emptyIsNull = IsNumberType(type) || IsDateType(type) || type == "bit";
  if (source == "<null>" || target == "<null>") return source == target || (emptyIsNull && source.empty());
  if (type == "bit") {
    auto truth = kTruth.find(LowerCase(source));
    return truth != kTruth.end() && truth->second == target;
  }
  if (IsNumberType(type)) {
    char* end = nullptr;
    const long double s = std::strtold(source.c_str(), &end);
    if (end == source.c_str() || *end != '\0') return false;
    const long double t = std::strtold(target.c_str(), &end);
    return *end == '\0' && s == t;
  }
  if (IsDateType(type)) {
    auto instant = kInstants.find(source);
    if (instant == kInstants.end()) return false;
    const std::string whole = target.size() == 10 ? target + " 00:00:00.0000000" : target;
    return whole == instant->second;
  }
  return source == target;
}

// The ids (first fields) of the records of a bad-row file: CSV in UTF-8 with a byte-order mark,
// fields in quotes that may hold line breaks and doubled quotes.
std::set<std::string> BadRowIds(std::string bad) {
  if (bad.compare(0, 3, "\xEF\xBB\xBF") == 0) bad.erase(0, 3);
  std::set<std::string> ids;
  std::string field;
  bool first = true, quoted = false;
  for (size_t i = 0; i < bad.size(); ++i) {
    const char c = bad[i];
    if (quoted) {
      if (c == '"' && i + 1 < bad.size() && bad[i + 1] == '"') {
        if (first) field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else if (first) {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\n') {
      if (first && !field.empty()) ids.insert(field);
      field.clear();
      first = c == '\n';
    } else if (first && c != '\r') {
      field += c;
    }
  }
  if (first && !field.empty()) ids.insert(field);
  return ids;
}

class DifferentialTest : public ConvertFixture {
 protected:
  void TearDown() override {
    TDBImportSettings::Instance().BulkBatchRows = TDBImportSettings::kDefaultBulkBatchRows;
    ConvertFixture::TearDown();
  }

  // Compares table `name` of the source with dbo.`name` as created, row by row and value by value;
  // `failed` are the ids of the rows that must be missing and in the bad-row file.
  static void ExpectSameTable(const std::string& name, const std::set<std::string>& failed) {
    SCOPED_TRACE(name);
    auto created = TDBConvertApp::Instance().DestDBFactory()->GetDictionary().GetTableInfo("dbo", name);
    ASSERT_NE(created, nullptr);
    const Rows source = Query(SourceConnection(), "select * from " + name + " order by id");
    const Rows target = TargetRows("select * from dbo." + name + " order by id");
    std::map<std::string, const std::vector<std::string>*> landed;
    for (const auto& row : target) landed[row.at(0)] = &row;
    std::set<std::string> missing;
    for (const auto& row : source) {
      auto found = landed.find(row.at(0));
      if (found == landed.end()) {
        missing.insert(row.at(0));
        continue;
      }
      for (size_t c = 1; c < row.size(); ++c) {
        const std::string column = created->FieldNames.at(c);
        const std::string type = LowerCase(created->FieldTypes.Value(column));
        EXPECT_TRUE(SameValue(type, row[c], found->second->at(c)))
            << "row " << row[0] << ", column " << column << " (" << type << "): source \"" << row[c]
            << "\", landed \"" << found->second->at(c) << "\"";
      }
    }
    EXPECT_EQ(target.size() + missing.size(), source.size());
    EXPECT_EQ(missing, failed);
    const std::string bad = TryReadFileBytes(MyDocumentsFolder() + "/Quarrow/" + name + "_bad.csv").value_or("");
    EXPECT_EQ(BadRowIds(bad), missing) << bad;
  }
};

TEST_F(DifferentialTest, EveryValueOfACreatedTableEqualsItsSource) {
  for (const char* sql : kSource) Source(sql);
  for (int batch : {TDBImportSettings::kDefaultBulkBatchRows, 0}) {
    SCOPED_TRACE(batch == 0 ? "one statement per row" : "bulk batches");
    TDBImportSettings::Instance().BulkBatchRows = batch;
    for (const char* table : {"classes", "typical"}) {
      Target(std::string("drop table if exists dbo.") + table);
      std::remove((MyDocumentsFolder() + "/Quarrow/" + table + "_bad.csv").c_str());
    }
    RunOutcome outcome = RunSession(WriteSession(
        "every.ula", "TableSetToTableSet",
        "SourceSchema=main\r\nSelectedItems=classes,typical\r\nDestSchema=dbo\r\n"
        "TableMaps=-1;classes;classes|-1;typical;typical\r\nLoadType=0\r\nErrorsToAllow=100\r\n"));
    ASSERT_EQ(outcome.items.size(), 2u);
    EXPECT_EQ(outcome.items[0].Result, "Success") << outcome.log;
    EXPECT_EQ(outcome.items[1].Result, "Partly") << outcome.log;
    EXPECT_EQ(outcome.items[1].Records, 4);
    EXPECT_THAT(outcome.log, ::testing::HasSubstr("The text of column \"note\" is not UTF-8 at byte offset 3"));
    ExpectSameTable("classes", {});
    ExpectSameTable("typical", {"4"});
  }
}

}  // namespace
}  // namespace quarrow::test
