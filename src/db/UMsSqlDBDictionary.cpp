#include "db/UMsSqlDBDictionary.h"

#include "base/ULog.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

std::vector<std::string> Column(TUniConnection* connection, const std::string& sql, const std::string& column) {
  TUniQuery query(connection);
  query.SQL = sql;
  query.Open();
  std::vector<std::string> values;
  for (; !query.Eof(); query.Next()) values.push_back(query.FieldText(column));
  return values;
}

std::string TypeText(const std::string& dataType, const TUniQuery& row, bool decimalByContains) {
  std::string t = LowerCase(dataType);
  bool decimal = decimalByContains ? (t.find("decimal") != std::string::npos || t.find("numeric") != std::string::npos)
                                   : (t == "decimal" || t == "numeric");
  if (decimal) return t + "(" + row.FieldText("NUMERIC_PRECISION") + "," + row.FieldText("NUMERIC_SCALE") + ")";
  std::string length = row.FieldText("CHARACTER_MAXIMUM_LENGTH");
  if (t == "varchar" || t == "nvarchar" || t == "varbinary") return t + "(" + (length == "-1" ? "MAX" : length) + ")";
  if (t == "char" || t == "nchar") return t + "(" + length + ")";
  return t;
}

}  // namespace

int ParseServerVersion(const std::string& versionText) {
  size_t start = versionText.find("Microsoft SQL Server");
  if (start == std::string::npos) return 0;
  std::string rest = versionText.substr(start + 20);
  std::string number = Trim(rest.substr(0, rest.find('-')));
  return StrToIntDef(number, 0);
}

std::vector<std::string> TMsSqlDBDictionary::GetSchemaNames() {
  return Column(connection_, "select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA where left(schema_name,3)<>'db_'",
                "SCHEMA_NAME");
}

std::vector<std::string> TMsSqlDBDictionary::GetDatabaseNames() {
  return Column(connection_, "SELECT name AS DATABASENAME FROM master.dbo.sysdatabases", "DATABASENAME");
}

int TMsSqlDBDictionary::GetServerVersion() {
  TUniQuery query(connection_);
  query.SQL = "select @@version";
  query.Open();
  return query.Eof() ? 0 : ParseServerVersion(std::string(query.AsString(0)));
}

TNameValueList TMsSqlDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table) {
  const TDBHelper& h = Helper();
  TUniQuery query(connection_);
  query.SQL = "SELECT COLUMN_NAME, DATA_TYPE, NUMERIC_PRECISION, NUMERIC_SCALE, CHARACTER_MAXIMUM_LENGTH FROM "
              "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='" + h.EscapeText(schema) + "' and TABLE_NAME ='" +
              h.EscapeText(table) + "'";
  query.Open();
  TNameValueList types;
  for (; !query.Eof(); query.Next()) {
    types.Set(query.FieldText("COLUMN_NAME"), TypeText(query.FieldText("DATA_TYPE"), query, false));
  }
  return types;
}

std::unique_ptr<TTableInfo> TMsSqlDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
  TLog::Global().Info("TMsSqlDBDictionary.GetTableInfo: " + schema + "." + table);
  if (GetServerVersion() == 2000) return TDBDictionary::GetTableInfo(schema, table);
  const TDBHelper& h = Helper();
  std::string s = h.EscapeText(schema);
  std::string t = h.EscapeText(table);
  auto info = std::make_unique<TTableInfo>();
  info->SchemaName = schema;
  info->TableName = table;
  {
    TUniQuery query(connection_);
    query.SQL = "SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, NUMERIC_PRECISION, NUMERIC_SCALE, "
                "CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA='" + s +
                "' and TABLE_NAME ='" + t + "'";
    query.Open();
    for (; !query.Eof(); query.Next()) {
      std::string column = query.FieldText("COLUMN_NAME");
      info->FieldNames.push_back(column);
      info->FieldTypes.Set(column, TypeText(query.FieldText("DATA_TYPE"), query, true));
      info->NotNull.Set(column, query.FieldText("IS_NULLABLE") == "NO" ? "-1" : "0");
      info->Defaults.Set(column, query.FieldText("COLUMN_DEFAULT"));
    }
  }
  {
    TUniQuery query(connection_);
    query.SQL = "select i.is_unique,i.is_primary_key, i.name as IndexName, o.name as TableName,  co.[name] as ColumnName "
                "from sys.indexes i  join sys.objects o on i.object_id = o.object_id join sys.schemas s on s.schema_id = "
                "o.schema_id join sys.index_columns ic on ic.object_id = i.object_id  and ic.index_id = i.index_id join "
                "sys.columns co on co.object_id = i.object_id  and co.column_id = ic.column_id where "
                "ic.is_included_column = 0 and s.name='" + s + "' and o.name='" + t + "'";
    query.Open();
    for (; !query.Eof(); query.Next()) {
      std::string column = query.FieldText("ColumnName");
      if (TextToBool(query.FieldText("is_primary_key"))) {
        info->PrimaryKeys.Set(column, "-1");
        continue;
      }
      std::string index = query.FieldText("IndexName");
      std::string columns = info->IndexColumns.Value(index);
      info->IndexColumns.Set(index, columns.empty() ? column : columns + "," + column);
      info->IndexKinds.Set(index, TextToBool(query.FieldText("is_unique")) ? "UNIQUE" : "NON_UNIQUE");
    }
  }
  for (const auto& column :
       Column(connection_, "select c.name as column_name from sys.objects o inner join sys.columns c on o.object_id = "
                           "c.object_id join sys.schemas s on s.schema_id = o.schema_id where c.is_identity = 1 and s.name='" +
                               s + "' and o.name='" + t + "'",
              "column_name")) {
    info->Identities.Set(column, "-1");
  }
  return info;
}

}  // namespace quarrow
