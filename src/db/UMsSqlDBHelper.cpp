#include "db/UMsSqlDBHelper.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// "[...]" whose inside has every "]" doubled: a complete bracketed name.
bool IsBracketQuoted(std::string_view name) {
  if (name.size() < 2 || name.front() != '[' || name.back() != ']') return false;
  std::string_view inside = name.substr(1, name.size() - 2);
  for (size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != ']') continue;
    if (i + 1 >= inside.size() || inside[i + 1] != ']') return false;
    ++i;
  }
  return true;
}

}  // namespace

std::string TMsSqlDBHelper::QuoteName(std::string_view name) const {
  if (IsBracketQuoted(name)) return std::string(name);
  return "[" + ReplaceAll(std::string(name), "]", "]]") + "]";
}

std::string TMsSqlDBHelper::GetUpsertSql(std::string_view schema, std::string_view table,
                                         const std::vector<std::string>& values, const std::vector<std::string>& fields,
                                         std::string_view keyField) const {
  size_t keyIndex = fields.size();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameText(fields[i], keyField)) {
      keyIndex = i;
      break;
    }
  }
  if (keyIndex >= fields.size() || keyIndex >= values.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(static_cast<long>(keyIndex == fields.size() ? -1 : static_cast<long>(keyIndex))) + ")");
  }
  std::string q = QualifiedName(schema, table);
  std::string key = QuoteName(fields[keyIndex]) + "=" + values[keyIndex];
  std::vector<std::string> sets;
  for (size_t i = 0; i < fields.size() && i < values.size(); ++i) sets.push_back(QuoteName(fields[i]) + "=" + values[i]);
  return "if not exists (select 1 from " + q + " where " + key + ")\r\n\tinsert into " + q + " (" + QuoteNameList(fields) +
         ") values (" + JoinStrings(values, ",") + ")\r\nelse\r\n\tupdate " + q + " set " + JoinStrings(sets, ",") + " where " + key;
}

std::string TMsSqlDBHelper::GetTypedParam(std::string_view param, std::string_view typeText) const {
  return "convert(" + std::string(typeText) + ",:" + std::string(param) + ")";
}

std::string TMsSqlDBHelper::GetLobParam(std::string_view param, std::string_view typeText) const {
  return GetTypedParam(param, typeText);
}

std::string TMsSqlDBHelper::GetLimitSql(std::string_view statement, int rows) const {
  // The first "select" keyword, in any case: a statement written in capitals still gets its limit.
  std::string lower = LowerCase(statement);
  size_t pos = lower.find("select");
  std::string rest = pos == std::string::npos ? std::string() : std::string(statement.substr(pos + 6));
  return "select top " + std::to_string(rows) + rest;
}

}  // namespace quarrow
