#pragma once
// A data-access connection to a SQLite file for tests; created when missing unless told not to.
#include <memory>
#include <string>

#include "db/UniConnection.h"

namespace quarrow::test {

inline std::unique_ptr<TUniConnection> SqliteConnection(const std::string& path, bool create = true) {
  auto c = std::make_unique<TUniConnection>();
  c->ProviderName = "SQLite";
  c->Database = path;
  if (create) c->SpecificOptions.push_back("ForceCreateDatabase=True");
  return c;
}

}  // namespace quarrow::test
