#include "engine/UDBTableStruct.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"

namespace quarrow {

void TDBTableStruct::SetObjectFactory(TDBObjectFactory* factory) {
  factory_ = factory;
  SetDBKind(factory ? factory->GetDBType() : std::string());
}

void TDBTableStruct::FillStruct() {
  if (factory_ == nullptr) throw std::runtime_error("TDBTableStruct.FillStruct: no database for " + TableName);
  TLogger& log = (Log != nullptr ? *Log : TLog::Global());
  log.Info("TDBTableStruct.FillStruct, DBType: " + DBKind);
  TDBDictionary& dictionary = factory_->GetDictionary();
  DBTypes = dictionary.GetDBFieldTypes(SchemaName, TableName);
  log.Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + SchemaName + "." + TableName);
  std::string sql = dictionary.GetSelectAllSql(SchemaName, TableName) + " where 1=0";
  log.Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
  FetchFieldNamesAndTypes(sql);
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
  AllFieldNames.clear();
  FieldNames.clear();
  FieldKinds.clear();
  if (factory_ == nullptr) throw std::runtime_error("TDBTableStruct.FetchFieldNamesAndTypes: no database");
  TUniQuery query(&factory_->GetConnection());
  query.QueryRecCount = false;
  query.UniDirectional = true;
  query.SetFetchRows(1);
  query.SQL = sql;
  query.Open();
  for (const auto& field : query.Fields()) {
    AllFieldNames.push_back(field.name);
    FieldNames.push_back(field.name);
    FieldKinds[field.name] = field.type;
  }
  query.Close();
}

}  // namespace quarrow
