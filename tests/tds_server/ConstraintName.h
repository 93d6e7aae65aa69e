#pragma once
// The name SQL Server makes up for a key constraint created without one: "PK__" or "UQ__", the
// table name's first eight characters and a number that keeps names apart.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tds {

inline std::string GeneratedConstraintName(const char* prefix, const std::string& tableName, int64_t seed) {
  char number[24];
  std::snprintf(number, sizeof number, "%016llX", static_cast<unsigned long long>(seed) * 2654435761ULL);
  return prefix + tableName.substr(0, 8) + "__" + number;
}

}  // namespace tds
