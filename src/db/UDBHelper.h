#pragma once
// SQL dialect of one database kind: quoting names and texts, row limits, upsert statements,
// connection tests and transaction pacing. Stateless; every user creates its own.
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"
#include "db/UFieldTypes.h"

namespace quarrow {

class TUniConnection;

class TDBHelper : public TObject {
 public:
  virtual std::string QuoteName(std::string_view name) const { return std::string(name); }
  virtual std::string EscapeText(std::string_view text) const;
  virtual bool UseTransaction() const { return true; }
  virtual int GetCommitCount() const { return 1000; }
  // Insert-or-update of one row; `values` are the texts to put in the statement (usually
  // parameter references), one per field.
  virtual std::string GetUpsertSql(std::string_view schema, std::string_view table, const std::vector<std::string>& values,
                                   const std::vector<std::string>& fields, std::string_view keyField) const = 0;
  virtual std::string GetTypedParam(std::string_view param, std::string_view typeText) const;
  virtual std::string GetLobParam(std::string_view param, std::string_view typeText) const;
  virtual std::string GetDateValueForParam() const { return {}; }
  virtual bool NeedsStringToDateFunction() const = 0;
  virtual std::string GetStringToDateFunction(TFieldType kind) const;
  // Statement that proves a connection alive; empty when none is needed.
  virtual std::string GetTestSql() const { return {}; }
  virtual std::string GetLimitSql(std::string_view statement, int /*rows*/) const { return std::string(statement); }
  virtual std::string GetBlobTypeNames() const { return "BLOB"; }
  virtual std::string GetClobTypeNames() const { return "CLOB"; }
  virtual bool CanUseDatasetRecordCount(TUniConnection* connection, std::string_view statement) const;
  virtual void AdjustColumnTypes(std::vector<std::string>& nameTypes) const;

  // QuoteName(table), preceded by QuoteName(schema) and "." when the trimmed schema is not empty.
  std::string QualifiedName(std::string_view schema, std::string_view table) const;
  std::string QuoteNameList(const std::vector<std::string>& names) const;
};

}  // namespace quarrow
