#pragma once
// A source table's structure as the structure of the destination table to create: types,
// default values and keys translated to the destination kind.
#include <memory>
#include <string>
#include <vector>

#include "db/UTableInfo.h"
#include "tables/UColumnProfile.h"
#include "tables/UFieldTypeMap.h"
#include "tables/USqliteDefault.h"

namespace quarrow {

class TDBDictionary;
class TLogger;

class TTableInfoMapper : public TObject {
 public:
  // What the log and the operator should know of the mapping: keys and defaults left out.
  struct TNotice {
    int Level;  // TLogLevel
    std::string Text;
  };

  std::string SourceKind, DestKind, SourceKindKey, DestKindKey;
  // Where the mapping is logged (not owned): the run's logger, the global one when unset.
  TLogger* Log = nullptr;
  TDBFieldTypeMap TypeMap;
  // What the source columns hold (SQLite sources, read by Map); types, keys and defaults fit it.
  TColumnProfiles Values;
  // Of the last mapping.
  std::vector<TNotice> Notices;

  // Reads the source table through `sourceDictionary` and returns the destination structure
  // (named destSchema.destTable).
  std::unique_ptr<TTableInfo> Map(const std::string& sourceKind, const std::string& sourceSchema,
                                  const std::string& sourceTable, const std::string& destKind,
                                  const std::string& destSchema, const std::string& destTable,
                                  TDBDictionary* sourceDictionary);
  // Maps a structure already read (the steps after reading).
  void MapStructure(TTableInfo& info);

  // 'abc' gives abc; ((0)) gives 0; (N'x') gives x; (getdate()) gives getdate().
  static std::string SimplifyDefaultValue(const std::string& value);

 private:
  TLogger& RunLog() const;
  void MapSqliteDefaults(TTableInfo& info, const TNameValueList& sourceTypes);
  void MapDefaultsBySourceKind(TTableInfo& info, const TNameValueList& sourceTypes);
  void MapDefaultsByDestKind(TTableInfo& info);
  void DropLargeObjectIndexes(TTableInfo& info);
};

// The column=SQL type list of a query's columns from their field kinds.
class TTableCreateHelper : public TObject {
 public:
  std::string SchemaName;
  std::string TableName;
  TNameValueList ColumnTypes;
  std::vector<std::string> ColumnNames;
  TFieldKindTypeMap KindMap;
  // Where the mapping is logged (not owned): the run's logger, the global one when unset.
  TLogger* Log = nullptr;

  void MapFieldKinds(const TNameValueList& columnKinds, const std::string& destKind);
  // After MapFieldKinds for SQL Server from a SQLite query: widens each column's type, as a
  // table column of its kind would be, to hold what the query returned (`values`).
  void FitToValues(const TNameValueList& columnKinds, const TColumnProfiles& values, int serverMajorVersion);
};

}  // namespace quarrow
