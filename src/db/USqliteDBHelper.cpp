#include "db/USqliteDBHelper.h"

#include "platform/TextUtil.h"

namespace quarrow {


std::string TSqliteDBHelper::QuoteName(std::string_view name) const {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']' && name.substr(1, name.size() - 2).find(']') == std::string_view::npos) {
    return std::string(name);
  }
  if (name.find(']') != std::string_view::npos) return "\"" + ReplaceAll(std::string(name), "\"", "\"\"") + "\"";
  return "[" + std::string(name) + "]";
}

std::string TSqliteDBHelper::GetUpsertSql(std::string_view schema, std::string_view table,
                                          const std::vector<std::string>& values, const std::vector<std::string>& fields,
                                          std::string_view) const {
  return "INSERT OR REPLACE INTO " + QualifiedName(schema, table) + " (" + QuoteNameList(fields) + ")\r\nVALUES (" +
         JoinStrings(values, ",") + ")";
}

std::string TSqliteDBHelper::GetLimitSql(std::string_view statement, int rows) const {
  return std::string(statement) + " limit " + std::to_string(rows);
}

}  // namespace quarrow
