/*
 * Describes the tables of the database behind one TUniConnection. SetConnection picks a TDBHelper
 * from the provider name, and the SQL builders rely on that helper's qualified names. Columns,
 * indexes and table and view names come from the connection's metadata rows, and GetTableInfo
 * gathers columns first and indexes next into one TTableInfo. Every method except the helper-free
 * getters expects a connection to be set.
 */
#include "db/UDBDictionary.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "db/UniMetaData.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TUniConnection* connection) {
  connection_ = connection;
  // The old helper is dropped first, so a null connection leaves none and Helper raises.
  helper_.reset();
  if (connection != nullptr) helper_ = TDBObjectFactory::CreateDBHelper(connection->ProviderName);
}

const TDBHelper& TDBDictionary::Helper() const {
  if (!helper_) throw std::runtime_error("The dictionary has no connection");
  return *helper_;
}

std::string TDBDictionary::GetProviderName() const { return connection_ ? connection_->ProviderName : std::string(); }
std::string TDBDictionary::GetDatabaseName() const { return connection_ ? connection_->Database : std::string(); }

bool TDBDictionary::SupportsSchema() const {
  std::string provider = LowerCase(GetProviderName());
  // The provider name is lowered, so its case does not matter.
  return !(provider == "access" || provider == "sqlite" || provider == "dbf");
}

std::string TDBDictionary::QualifiedName(const std::string& schema, const std::string& table) const {
  return Helper().QualifiedName(schema, table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& schema, const std::string& table) const {
  return "select * from " + QualifiedName(schema, table);
}

std::string TDBDictionary::GetCountSql(const std::string& schema, const std::string& table) const {
  return "select count(1) from " + QualifiedName(schema, table);
}

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) const {
  return "drop table " + QualifiedName(schema, table);
}

bool TDBDictionary::CanUseDatasetRecordCount(const std::string& statement) const {
  return Helper().CanUseDatasetRecordCount(connection_, statement);
}

std::vector<std::string> TDBDictionary::GetFieldNames(const std::string& schema, const std::string& table) {
  // "where 1=0" returns no rows but still the field list.
  std::string sql = GetSelectAllSql(schema, table) + " where 1=0";
  std::vector<std::string> names;
  try {
    TUniQuery query(connection_);
    query.SQL = sql;
    query.SetFetchRows(1);
    query.Open();
    for (const auto& field : query.Fields()) names.push_back(field.name);
  } catch (const std::exception&) {
    // A table that cannot be read has no field names to offer.
  }
  // The SQL is logged after the query, whether or not it failed.
  TLog::Global().Info("TDBDictionary.GetFieldNames: " + sql);
  return names;
}

TNameValueList TDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  TLog::Global().Info("TDBDictionary.GetDBFieldTypes: " + schema + "." + table);
  TNameValueList types;
  for (const auto& row : ReadMetaData(*connection_, "Columns", {NormalizeName(schema), NormalizeName(table), ""})) {
    std::string t = LowerCase(row.Value("DATA_TYPE"));
    std::string type = t;
    if (t == "decimal" || t == "numeric") {
      // For example, "decimal(10,2)".
      type = t + "(" + row.Value("DATA_PRECISION") + "," + row.Value("DATA_SCALE") + ")";
    } else if ((t == "varchar" || t == "nvarchar" || t == "char" || t == "nchar" || t == "vargraphic" || t == "varbinary") &&
               !row.Value("DATA_LENGTH").empty()) {
      // A length is appended only when the metadata gives one.
      type = t + "(" + row.Value("DATA_LENGTH") + ")";
    }
    types.Set(row.Value("COLUMN_NAME"), type);
  }
  return types;
}

void TDBDictionary::ReadColumns(const std::string& schema, const std::string& table, TTableInfo& info) {
  for (const auto& row : ReadMetaData(*connection_, "Columns", {NormalizeName(schema), NormalizeName(table), ""})) {
    std::string t = LowerCase(row.Value("DATA_TYPE"));
    std::string length = row.Value("DATA_LENGTH");
    std::string type = t;
    if (t == "decimal" || t == "numeric") {
      type = t + "(" + row.Value("DATA_PRECISION") + "," + row.Value("DATA_SCALE") + ")";
    } else if ((t == "varchar" || t == "nvarchar" || t == "varchar2" || t == "nvarchar2" || t == "vargraphic" ||
                t == "varbinary") && !length.empty()) {
      // Unlike GetDBFieldTypes, this also covers varchar2 and nvarchar2, and a length of -1
      // becomes MAX: nvarchar with -1 gives "nvarchar(MAX)".
      type = t + "(" + (length == "-1" ? std::string("MAX") : length) + ")";
    } else if ((t == "char" || t == "nchar") && !length.empty()) {
      type = t + "(" + length + ")";
    }
    std::string column = row.Value("COLUMN_NAME");
    info.FieldNames.push_back(column);
    info.FieldTypes.Set(column, type);
    // The flag is "-1" when NULLABLE is "0", otherwise "0".
    info.NotNull.Set(column, row.Value("NULLABLE") == "0" ? "-1" : "0");
    // Every column starts as "No"; GetIndexes later adds entries keyed by index name to the same
    // list.
    info.IndexKinds.Set(column, "No");
    info.Defaults.Set(column, row.Value("DEFAULT_VALUE"));
  }
}

void TDBDictionary::GetIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
  TMetaDataRestrictions r{NormalizeName(schema), NormalizeName(table), ""};
  for (const auto& row : ReadMetaData(*connection_, "Indexes", r)) {
    info.IndexKinds.Set(row.Value("INDEX_NAME"), TextToBool(row.Value("UNIQUE")) ? "UNIQUE" : "NON_UNIQUE");
  }
  for (const auto& row : ReadMetaData(*connection_, "IndexColumns", r)) {
    std::string index = row.Value("INDEX_NAME");
    std::string columns = info.IndexColumns.Value(index);
    // An index's columns are joined with commas in the order the metadata rows arrive.
    info.IndexColumns.Set(index, columns.empty() ? row.Value("COLUMN_NAME") : columns + "," + row.Value("COLUMN_NAME"));
  }
}

void TDBDictionary::GetConstraints(const std::string&, const std::string&, TTableInfo&) {}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global().Info("TDBDictionary.GetTableInfo: " + schema + "." + table);
  auto info = std::make_unique<TTableInfo>();
  info->SchemaName = schema;
  info->TableName = table;
  // Columns go in first, so their "No" entries precede the index entries.
  ReadColumns(schema, table, *info);
  GetIndexes(schema, table, *info);
  GetConstraints(schema, table, *info);
  return info;
}

std::vector<std::string> TDBDictionary::GetUniqueIndexFields(const std::string& schema, const std::string& table) {
  // Keeps unique indexes of a single column only: "ID" is kept, "A,B" is skipped.
  TTableInfo scratch;
  GetIndexes(schema, table, scratch);
  std::vector<std::string> fields;
  for (const auto& [index, kind] : scratch.IndexKinds.Entries()) {
    if (kind != "UNIQUE") continue;
    std::string columns = scratch.IndexColumns.Value(index);
    if (!columns.empty() && columns.find(',') == std::string::npos) fields.push_back(columns);
  }
  return fields;
}

std::string TUniDBDictionary::GetConnectionDescription() const {
  return connection_ ? ConnectionDescription(*connection_) : std::string();
}

std::vector<std::string> TUniDBDictionary::GetTableNames(const std::string& schema) {
  std::vector<std::string> names;
  // The third restriction chooses the object kind, "TABLE" here and "VIEW" in GetViewNames.
  for (const auto& row : ReadMetaData(*connection_, "Tables", {NormalizeName(schema), "", "TABLE"})) {
    names.push_back(row.Value("TABLE_NAME"));
  }
  return names;
}

std::vector<std::string> TUniDBDictionary::GetViewNames(const std::string& schema) {
  std::vector<std::string> names;
  for (const auto& row : ReadMetaData(*connection_, "Tables", {NormalizeName(schema), "", "VIEW"})) {
    names.push_back(row.Value("TABLE_NAME"));
  }
  return names;
}

}  // namespace quarrow
