#include "db/USqliteDBDictionary.h"

#include "base/ULog.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// PRAGMA table_info rows as (name, pk) in column order.
std::vector<std::pair<std::string, std::string>> KeyColumns(TUniConnection* connection, const TDBHelper& helper,
                                                            const std::string& table) {
  TUniQuery query(connection);
  query.SQL = " PRAGMA table_info('" + helper.EscapeText(table) + "')";
  query.Open();
  std::vector<std::pair<std::string, std::string>> keys;
  for (; !query.Eof(); query.Next()) {
    std::string pk = query.FieldText("pk");
    if (pk != "0") keys.emplace_back(query.FieldText("name"), pk);
  }
  return keys;
}

}  // namespace

std::vector<std::string> TSqliteDBDictionary::GetTableNames(const std::string& schema) {
  std::vector<std::string> names = TUniDBDictionary::GetTableNames(schema);
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (*it == "sqlite_sequence") {
      names.erase(it);
      break;
    }
  }
  return names;
}

std::vector<std::string> TSqliteDBDictionary::GetUniqueIndexFields(const std::string& schema, const std::string& table) {
  TLog::Global().Info("TSqliteDBDictionary.GetUniqueIndexFields: " + schema + "." + table);
  std::vector<std::string> fields;
  for (const auto& [name, pk] : KeyColumns(connection_, Helper(), table)) fields.push_back(name);
  return fields;
}

void TSqliteDBDictionary::GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info) {
  TLog::Global().Info("TSqliteDBDictionary.GetConstraints: " + schema + "." + table);
  auto keys = KeyColumns(connection_, Helper(), table);
  for (const auto& [name, pk] : keys) info.PrimaryKeys.Set(name, pk);
  if (keys.empty()) return;
  try {
    TUniQuery query(connection_);
    query.SQL = "SELECT COUNT(1) c FROM sqlite_sequence WHERE name='" + Helper().EscapeText(table) + "'";
    query.Open();
    if (StrToIntDef(query.FieldText("c"), 0) > 0) info.Identities.Set(keys.back().first, "-1");
  } catch (const std::exception& error) {
    // A database without any AUTOINCREMENT table has no sqlite_sequence.
    TLog::Global().Info(std::string("TSqliteDBDictionary.GetConstraints: ") + error.what());
  }
}

}  // namespace quarrow
