#pragma once
// A reader of the result of one SQL statement: source kind, statement, table, counted records
// and the result's field names.
#include <string>
#include <vector>

#include "engine/UDataReader.h"
#include "engine/ULobFileOptions.h"

namespace quarrow {

class TUniConnection;

class TDBReader : public TDataReader {
 public:
  std::string SourceType;  // "Table" or "Query"
  // Large values go to files of their own only with ToSeparateFile set; not owned.
  const TLobFileOptions* LobOptions = nullptr;
  std::string Sql;
  std::string SchemaName;
  std::string TableName;
  std::vector<std::string> FieldNames;

  int RecordCount() const override { return recordCount_; }
  int ColumnCount() const override { return static_cast<int>(FieldNames.size()); }
  // "From Table: schema.table", or "From Query: " and the statement (long ones shortened).
  std::string Desc() const override;
  // <documents>/Quarrow/<table, lower case>_bad.csv; the folder is created when missing.
  std::string BadFileName() const override;

  virtual void SetFetchRows(int rows) = 0;
  virtual int GetFetchRows() const = 0;
  virtual void CalcRecordCount() = 0;
  virtual void SetConnection(TUniConnection* connection) = 0;

 protected:
  int recordCount_ = 0;
};

}  // namespace quarrow
