#pragma once
// Column types of one database kind turned into column types of another when a destination
// table is created: native types through a neutral vocabulary (table sources), and data-access
// field kinds (query sources).
#include <memory>
#include <string>
#include <vector>

#include "app/UObject.h"
#include "db/UDBHelper.h"
#include "db/UTableInfo.h"

namespace quarrow {

// The kind of a provider or kind name as the type tables key it: "sqlite", "mssql", ...
std::string DBKindKey(const std::string& kind);

// The major version of the target SQL Server ("... - 15.0.2000.5 ..." gives 15); 12 when the
// program has no target. Raises "Connection is not connected" for a closed target connection.
int TargetSqlServerMajorVersion();
// The major version in a @@version banner; 0 when it holds none.
int SqlServerMajorVersionOf(const std::string& banner);

class TDBFieldTypeMap : public TObject {
 public:
  TDBFieldTypeMap();
  ~TDBFieldTypeMap() override;

  std::string SourceKind, DestKind, SourceKindKey, DestKindKey;

  void SetSourceKind(const std::string& kind);
  void SetDestKind(const std::string& kind);
  // column=native type entries, in order, as column=destination type.
  TNameValueList MapTypes(const TNameValueList& columnTypes);
  std::string ConvertType(const std::string& nativeType);
  std::string AdjustTypeSize(const std::string& type) const;
  // For tests and callers that know the server: the version used instead of asking the target.
  void SetServerMajorVersion(int version) { serverVersion_ = version; }

 private:
  int ServerVersion();
  std::string ConvertBySpecTables(const std::string& nativeType);
  std::string AdjustSameKind(const std::string& type);

  const TNameValueList* sourceTable_ = nullptr;
  const TNameValueList* destTable_ = nullptr;
  std::unique_ptr<TDBHelper> destHelper_;
  int serverVersion_ = 0;  // 0: ask the target when needed
};

// SQLite's declared column type as the SQL Server type that holds every value such a column can
// hold: N-types for text, float for REAL, SQLite's affinity rules for names of its own, and the
// date types that keep their precision on SQL Server 2008 and later.
std::string SqliteTypeForSqlServer(const std::string& declared, int serverMajorVersion);

class TFieldKindTypeMap : public TObject {
 public:
  std::string DestKind;

  void SetDestKind(const std::string& kind);
  // "ftWideString" and "widestring" alike; unknown kinds take the "unknown" row.
  std::string GetSqlType(const std::string& fieldKind) const;
  void SetServerMajorVersion(int version) { serverVersion_ = version; }

 private:
  const TNameValueList* table_ = nullptr;
  std::string destKey_;
  int serverVersion_ = 0;
};

}  // namespace quarrow
