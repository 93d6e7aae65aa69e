#pragma once
#include "db/UDBHelper.h"

namespace quarrow {

class TSqliteDBHelper : public TDBHelper {
 public:
  // [name]; a name holding "]" (which brackets cannot escape in SQLite) goes in double quotes.
  std::string QuoteName(std::string_view name) const override;
  std::string GetUpsertSql(std::string_view schema, std::string_view table, const std::vector<std::string>& values,
                           const std::vector<std::string>& fields, std::string_view keyField) const override;
  bool NeedsStringToDateFunction() const override { return false; }
  std::string GetLimitSql(std::string_view statement, int rows) const override;
};

}  // namespace quarrow
