#pragma once
#include "db/UDBDictionary.h"

namespace quarrow {

// SQL Server: INFORMATION_SCHEMA and sys catalogue queries.
class TMsSqlDBDictionary : public TUniDBDictionary {
 public:
  std::vector<std::string> GetSchemaNames() override;
  std::string GetDefaultSchema() const override { return "dbo"; }
  TNameValueList GetDBFieldTypes(const std::string& schema, const std::string& table) override;
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) override;
  // The number after "Microsoft SQL Server" in @@version (2000, 15, ...); 0 when there is none.
  int GetServerVersion();
  std::vector<std::string> GetDatabaseNames();
};

// The version number in a @@version text, 0 when it cannot be read.
int ParseServerVersion(const std::string& versionText);

}  // namespace quarrow
