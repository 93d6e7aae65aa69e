/*
 * Maps between the forms of a database kind name by scanning small fixed tables. Free text becomes
 * a kind word by substring match, while kind words become provider names, and short codes become
 * kind words, by exact match. Anything unmatched is returned as given. GetDBClassName and
 * DBTypeToProviderClassWord chain these to build the names used to create objects by class name.
 */
#include "db/UDBKindNames.h"

#include <utility>

#include "platform/TextUtil.h"

namespace quarrow {

std::string NormalizeDBType(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kContains[] = {
      {"postgres", "Postgres"}, {"sql server", "MsSql"}, {"mysql", "Mysql"}, {"sqlite", "Sqlite"}, {"dbf", "DBF"}};
  std::string lower = LowerCase(name);
  // "MsSql" contains none of the words above and so stays as it is.
  for (const auto& [part, kind] : kContains) {
    // The first match in table order wins; for example "PostgreSQL" lowers to "postgresql", which
    // contains "postgres" and so gives "Postgres".
    if (lower.find(part) != std::string::npos) return std::string(kind);
  }
  return std::string(name);
}

std::string DBTypeToProviderName(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kProviders[] = {
      {"MsSql", "SQL Server"}, {"Mysql", "MySQL"}, {"Postgres", "PostgreSQL"}, {"Sqlite", "SQLite"}};
  for (const auto& [word, provider] : kProviders) {
    if (kind == word) return std::string(provider);
  }
  return std::string(kind);
}

std::string ExpandShortDBType(std::string_view shortCode) {
  static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
      {"My", "Mysql"}, {"Ora", "Oracle"}, {"PG", "Postgres"}, {"Sql", "MsSql"}, {"Mdb", "Access"}};
  for (const auto& [code, kind] : kShort) {
    if (shortCode == code) return std::string(kind);
  }
  return std::string(shortCode);
}

std::string GetDBClassName(std::string_view kind, std::string_view role) {
  std::string stem = NormalizeDBType(kind) + std::string(role);
  // For example, kind "sql server" with role "DBHelper" gives "UMsSqlDBHelper.TMsSqlDBHelper".
  return "U" + stem + ".T" + stem;
}

std::string DBTypeToProviderClassWord(std::string_view kind) {
  std::string provider = DBTypeToProviderName(NormalizeDBType(kind));
  std::string word;
  for (char c : provider) {
    if (c != ' ') word += c;
  }
  return word;
}

}  // namespace quarrow
