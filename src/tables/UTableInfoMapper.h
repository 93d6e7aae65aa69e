#pragma once
// A source table's structure as the structure of the destination table to create: types,
// default values and keys translated to the destination kind.
#include <memory>
#include <string>

#include "db/UTableInfo.h"
#include "tables/UFieldTypeMap.h"

namespace quarrow {

class TDBDictionary;

class TTableInfoMapper : public TObject {
 public:
  std::string SourceKind, DestKind, SourceKindKey, DestKindKey;
  TDBFieldTypeMap TypeMap;

  // Reads the source table through `sourceDictionary` (the running application's source when
  // null) and returns the destination structure (named destSchema.destTable).
  std::unique_ptr<TTableInfo> Map(const std::string& sourceKind, const std::string& sourceSchema,
                                  const std::string& sourceTable, const std::string& destKind,
                                  const std::string& destSchema, const std::string& destTable,
                                  TDBDictionary* sourceDictionary = nullptr);
  // Maps a structure already read (the steps after reading).
  void MapStructure(TTableInfo& info);

  // 'abc' gives abc; ((0)) gives 0; (N'x') gives x; (getdate()) gives getdate().
  static std::string SimplifyDefaultValue(const std::string& value);
};

// A SQLite default that is a function of the clock (CURRENT_TIMESTAMP, datetime('now'), ...) as
// the SQL Server expression giving the same value for a column of `destType`; empty when the
// default is no such function, "?" when it is one Quarrow cannot translate.
std::string SqliteClockDefaultForSqlServer(const std::string& sqliteDefault, const std::string& destType);

// The column=SQL type list of a query's columns from their field kinds.
class TTableCreateHelper : public TObject {
 public:
  std::string SchemaName;
  std::string TableName;
  TNameValueList ColumnTypes;
  std::vector<std::string> ColumnNames;
  TFieldKindTypeMap KindMap;

  void MapFieldKinds(const TNameValueList& columnKinds, const std::string& destKind);
};

}  // namespace quarrow
