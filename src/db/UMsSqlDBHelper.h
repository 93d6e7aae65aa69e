#pragma once
#include "db/UDBHelper.h"

namespace quarrow {

class TMsSqlDBHelper : public TDBHelper {
 public:
  // [name] with "]" doubled; a name already in valid brackets stays as it is.
  std::string QuoteName(std::string_view name) const override;
  std::string GetUpsertSql(std::string_view schema, std::string_view table, const std::vector<std::string>& values,
                           const std::vector<std::string>& fields, std::string_view keyField) const override;
  std::string GetTypedParam(std::string_view param, std::string_view typeText) const override;
  std::string GetLobParam(std::string_view param, std::string_view typeText) const override;
  bool NeedsStringToDateFunction() const override { return false; }
  std::string GetTestSql() const override { return "select getdate()"; }
  std::string GetLimitSql(std::string_view statement, int rows) const override;
  std::string GetBlobTypeNames() const override { return "IMAGE, VARBINARY(MAX)"; }
  std::string GetClobTypeNames() const override { return "[N]TEXT, [N]VARCHAR(MAX)"; }
};

}  // namespace quarrow
