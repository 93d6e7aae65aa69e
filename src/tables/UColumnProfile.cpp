#include "tables/UColumnProfile.h"

#include <stdexcept>

#include "app/ULog.h"
#include "db/UDBHelper.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// The aggregates of one column, in the order Parse reads them, joined into one text so that a
// table of any width stays one result row of few columns. The SQL functions are the provider's
// (db/SqliteValueText.h).
std::string ColumnAggregates(const std::string& q) {
  const std::string blank = "' '||char(9,10,11,12,13)";
  const std::string nullWord = "(trim(" + q + ", " + blank + ") IN ('', '-', '--') OR upper(trim(" + q + ", " + blank +
                               ")) = 'N/A' OR " + q + " IN ('null', '(null)'))";
  const std::string isInteger = "typeof(" + q + ") = 'integer'";
  const std::string isReal = "typeof(" + q + ") = 'real'";
  const std::string isText = "typeof(" + q + ") = 'text'";
  const std::string isBlob = "typeof(" + q + ") = 'blob'";
  const std::string parts[] = {
      "sum(" + q + " IS NULL)",
      "sum(" + isInteger + ")",
      "sum(" + isReal + ")",
      "sum(" + isText + ")",
      "sum(" + isBlob + ")",
      "sum(" + isText + " AND NOT " + nullWord + ")",
      "min(CASE WHEN " + isInteger + " THEN " + q + " END)",
      "max(CASE WHEN " + isInteger + " THEN " + q + " END)",
      "sum(" + isReal + " AND quarrow_decimal_places(" + q + ", 0) < 0)",
      "max(CASE WHEN " + isReal + " THEN quarrow_decimal_places(" + q + ", 0) END)",
      "max(CASE WHEN " + isReal + " THEN quarrow_decimal_places(" + q + ", 1) END)",
      "max(CASE WHEN " + isText + " THEN quarrow_text_length(" + q + ") END)",
      "max(quarrow_text_length(" + q + "))",
      "max(CASE WHEN " + isText + " THEN length(CAST(" + q + " AS BLOB)) ELSE quarrow_text_length(" + q + ") END)",
  };
  std::string format;
  std::string arguments;
  for (const auto& part : parts) {
    format += format.empty() ? "%d" : " %d";
    arguments += ", " + part;
  }
  return "printf('" + format + "'" + arguments + ")";
}

TColumnProfile Parse(const std::string& text) {
  std::vector<std::string> v = SplitString(text, " ");
  if (v.size() != 14) throw std::runtime_error("Unexpected column profile: " + text);
  auto n = [&](size_t i) { return static_cast<int64_t>(StrToInt64Def(v[i], 0)); };
  TColumnProfile p;
  p.Nulls = n(0);
  p.Integers = n(1);
  p.Reals = n(2);
  p.Texts = n(3);
  p.Blobs = n(4);
  p.TextsBesideNullWords = n(5);
  p.MinInteger = n(6);
  p.MaxInteger = n(7);
  p.RealsNotPlain = n(8);
  p.RealDigitsBeforePoint = static_cast<int>(n(9));
  p.RealDigitsAfterPoint = static_cast<int>(n(10));
  p.LongestText = n(11);
  p.LongestValueText = n(12);
  p.LongestBytes = n(13);
  return p;
}

}  // namespace

const TColumnProfile* TColumnProfiles::Find(const std::string& column) const {
  auto it = profiles_.find(UpperCase(column));
  return it == profiles_.end() ? nullptr : &it->second;
}

void TColumnProfiles::Set(const std::string& column, const TColumnProfile& profile) {
  profiles_[UpperCase(column)] = profile;
}

TColumnProfiles ProfileSqliteTable(TUniConnection& connection, const TDBHelper& helper, const std::string& table,
                                   const std::vector<std::string>& columns) {
  TColumnProfiles profiles;
  if (columns.empty()) return profiles;
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    sql += (i == 0 ? "" : ", ") + ColumnAggregates(helper.QuoteName(columns[i]));
  }
  sql += " FROM " + helper.QualifiedName("", table);
  TLog::Global().Info("ProfileSqliteTable: " + sql);
  TUniQuery query(&connection);
  query.SQL = sql;
  query.Open();
  if (query.Eof()) return profiles;
  for (size_t i = 0; i < columns.size(); ++i) {
    profiles.Set(columns[i], Parse(std::string(query.AsString(static_cast<int>(i)))));
  }
  return profiles;
}

}  // namespace quarrow
