#pragma once
// The structure of one database: schemas, tables, views, columns with their SQL types, keys,
// identities and indexes, and a few statements about a table. Queries the database on every call.
#include <memory>
#include <string>
#include <vector>

#include "base/UObject.h"
#include "db/UDBHelper.h"
#include "db/UTableInfo.h"

namespace quarrow {

class TUniConnection;

class TDBDictionary : public TObject {
 public:
  ~TDBDictionary() override;

  std::string SelectedSchema;
  std::string SelectedTable;

  // Remembers the connection and creates the dialect helper of its provider.
  void SetConnection(TUniConnection* connection);
  TUniConnection* Connection() const { return connection_; }
  const TDBHelper& Helper() const;

  virtual void GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info);
  virtual void GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info);
  virtual std::string NormalizeName(const std::string& name) const { return name; }
  virtual std::string GetConnectionDescription() const = 0;
  virtual std::vector<std::string> GetSchemaNames() = 0;
  virtual std::string GetDefaultSchema() const = 0;
  virtual std::vector<std::string> GetTableNames(const std::string& schema) = 0;
  virtual std::vector<std::string> GetViewNames(const std::string& schema) = 0;
  // column=type entries.
  virtual TNameValueList GetDBFieldTypes(const std::string& schema, const std::string& table);
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table);
  virtual std::vector<std::string> GetUniqueIndexFields(const std::string& schema, const std::string& table);
  virtual std::string GetDropTableSql(const std::string& schema, const std::string& table) const;

  std::string GetProviderName() const;
  std::string GetDatabaseName() const;
  bool SupportsSchema() const;
  std::string GetSelectAllSql(const std::string& schema, const std::string& table) const;
  std::string GetCountSql(const std::string& schema, const std::string& table) const;
  std::string QualifiedName(const std::string& schema, const std::string& table) const;
  // The column names of a table; any error yields the names read so far (usually none).
  std::vector<std::string> GetFieldNames(const std::string& schema, const std::string& table);
  bool CanUseDatasetRecordCount(const std::string& statement) const;

 protected:
  // The generic column reader used by GetTableInfo.
  void ReadColumns(const std::string& schema, const std::string& table, TTableInfo& info);

  TUniConnection* connection_ = nullptr;
  std::unique_ptr<TDBHelper> helper_;
};

// Table and view lists from the connection's catalogue rows.
class TUniDBDictionary : public TDBDictionary {
 public:
  std::string GetConnectionDescription() const override;
  std::vector<std::string> GetTableNames(const std::string& schema) override;
  std::vector<std::string> GetViewNames(const std::string& schema) override;
};

}  // namespace quarrow
