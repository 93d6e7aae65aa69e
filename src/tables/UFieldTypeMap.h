#pragma once
// Column types of one database kind turned into column types of another when a destination
// table is created: native types through a neutral vocabulary (table sources), and data-access
// field kinds (query sources).
#include <memory>
#include <string>
#include <vector>

#include "base/UObject.h"
#include "db/UDBHelper.h"
#include "db/UTableInfo.h"
#include "tables/USqliteColumnType.h"

namespace quarrow {

class TLogger;

class TDBObjectFactory;

// The kind of a provider or kind name as the type tables key it: "sqlite", "mssql", ...
std::string DBKindKey(const std::string& kind);

// The major version of the target SQL Server ("... - 15.0.2000.5 ..." gives 15); 12 when the
// program has no target. Raises "Connection is not connected" for a closed target connection.
int TargetSqlServerMajorVersion(TDBObjectFactory* target);
// The major version in a @@version banner; 0 when it holds none.
int SqlServerMajorVersionOf(const std::string& banner);

class TDBFieldTypeMap : public TObject {
 public:
  TDBFieldTypeMap();
  ~TDBFieldTypeMap() override;

  // Where the choices are logged (not owned): the run's logger, the global one when unset.
  TLogger* Log = nullptr;

  std::string SourceKind, DestKind, SourceKindKey, DestKindKey;
  // The side whose server version decides types not set by SetServerMajorVersion; not owned.
  TDBObjectFactory* Target = nullptr;

  void SetSourceKind(const std::string& kind);
  void SetDestKind(const std::string& kind);
  // column=native type entries, in order, as column=destination type; `values`, where known,
  // are what the source columns hold.
  TNameValueList MapTypes(const TNameValueList& columnTypes, const TColumnProfiles* values = nullptr);
  std::string ConvertType(const std::string& nativeType, const TColumnProfile* values = nullptr);
  std::string AdjustTypeSize(const std::string& type) const;
  // For tests and callers that know the server: the version used instead of asking the target.
  void SetServerMajorVersion(int version) { serverVersion_ = version; }
  // The set version, else the target's.
  int ServerMajorVersion() { return ServerVersion(); }

 private:
  int ServerVersion();
  std::string ConvertThroughNeutralTypes(const std::string& nativeType);
  std::string AdjustSameKind(const std::string& type);

  const TNameValueList* sourceTable_ = nullptr;
  const TNameValueList* destTable_ = nullptr;
  std::unique_ptr<TDBHelper> destHelper_;
  int serverVersion_ = 0;  // 0: ask the target when needed
};

class TFieldKindTypeMap : public TObject {
 public:
  std::string DestKind;
  // The type of text columns when set ([DBImport] DefaultFieldType).
  std::string DefaultFieldType;
  // The side whose server version decides types not set by SetServerMajorVersion; not owned.
  TDBObjectFactory* Target = nullptr;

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
