#include "tables/UColumnProfile.h"

#include "base/ULog.h"
#include "db/UDBHelper.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"
#include "tables/USqliteColumnType.h"

namespace quarrow {

const TColumnProfile* TColumnProfiles::Find(const std::string& column) const {
  auto it = profiles_.find(UpperCase(column));
  return it == profiles_.end() ? nullptr : &it->second;
}

void TColumnProfiles::Set(const std::string& column, const TColumnProfile& profile) {
  profiles_[UpperCase(column)] = profile;
}

namespace {

TColumnProfiles Profile(TUniConnection& connection, const TDBHelper& helper, const std::string& from,
                        const std::vector<std::string>& columns, const std::vector<std::string>& declaredTypes,
                        TLogger* log) {
  TColumnProfiles profiles;
  if (columns.empty()) return profiles;
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    const TProfiledAs as = i < declaredTypes.size() ? SqliteProfiledAs(declaredTypes[i]) : TProfiledAs::Value;
    sql += (i == 0 ? "quarrow_profile(" : ", quarrow_profile(") + helper.QuoteName(columns[i]);
    sql += as == TProfiledAs::Value ? ")" : ", " + std::to_string(static_cast<int>(as)) + ")";
  }
  sql += " FROM " + from;
  (log != nullptr ? *log : TLog::Global()).Info("ProfileSqlite: " + sql);
  TUniQuery query(&connection);
  query.SQL = sql;
  query.Open();
  for (size_t i = 0; i < columns.size() && !query.Eof(); ++i) {
    profiles.Set(columns[i], TColumnProfile::FromText(query.AsString(static_cast<int>(i))));
  }
  return profiles;
}

}  // namespace

TColumnProfiles ProfileSqliteTable(TUniConnection& connection, const TDBHelper& helper, const std::string& table,
                                   const std::vector<std::string>& columns,
                                   const std::vector<std::string>& declaredTypes, TLogger* log) {
  return Profile(connection, helper, helper.QualifiedName("", table), columns, declaredTypes, log);
}

TColumnProfiles ProfileSqliteQuery(TUniConnection& connection, const TDBHelper& helper, const std::string& sql,
                                   const std::vector<std::string>& columns, TLogger* log) {
  return Profile(connection, helper, "(" + sql + "\n)", columns, {}, log);
}

}  // namespace quarrow
