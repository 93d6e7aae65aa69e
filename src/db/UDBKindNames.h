#pragma once
// The names of database kinds: kind words ("Sqlite", "MsSql"), provider names ("SQLite",
// "SQL Server"), short codes ("Sql") and the class names composed from them.
#include <string>
#include <string_view>

namespace quarrow {

inline constexpr std::string_view kSqliteKind = "Sqlite";
inline constexpr std::string_view kMsSqlKind = "MsSql";

// Any form of a kind name to its kind word; unknown names come back unchanged.
std::string NormalizeDBType(std::string_view name);
std::string DBTypeToProviderName(std::string_view kind);
std::string ExpandShortDBType(std::string_view shortCode);
// "U" + kind + role + ".T" + kind + role, the kind normalized first.
std::string GetDBClassName(std::string_view kind, std::string_view role);
// The provider class word ("SQLite", "SQLServer") of a kind.
std::string DBTypeToProviderClassWord(std::string_view kind);

}  // namespace quarrow
