#pragma once
#include "db/UDBDictionary.h"

namespace quarrow {

// SQLite: no schemas; keys from PRAGMA table_info, auto-increment from sqlite_sequence.
class TSqliteDBDictionary : public TUniDBDictionary {
 public:
  std::vector<std::string> GetSchemaNames() override { return {}; }
  std::string GetDefaultSchema() const override { return {}; }
  std::vector<std::string> GetTableNames(const std::string& schema) override;
  std::vector<std::string> GetUniqueIndexFields(const std::string& schema, const std::string& table) override;
  void GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info) override;
};

}  // namespace quarrow
