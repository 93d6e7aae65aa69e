#include "db/UniMetaData.h"

#include <stdexcept>

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Each pair in renames is (result column, name in the row); a column the result lacks or a NULL
// value gives "", so every row has every renamed key.
std::vector<TNameValueList> Rows(TUniConnection& connection, const std::string& sql, const std::vector<TParam>& params,
                                 const std::vector<std::pair<std::string, std::string>>& renames) {
  TUniQuery query(&connection);
  query.SQL = sql;
  query.Params = params;
  query.Open();
  std::vector<TNameValueList> rows;
  for (; !query.Eof(); query.Next()) {
    TNameValueList row;
    for (const auto& [column, name] : renames) {
      int index = query.FieldIndex(column);
      row.Set(name, index < 0 || query.IsNull(index) ? std::string() : std::string(query.AsString(index)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// "VARCHAR(20)" -> ("VARCHAR", "20", ""), "NUMERIC(10, 2)" -> ("NUMERIC", "10", "2").
void SplitDeclaredType(const std::string& declared, std::string& name, std::string& first, std::string& second) {
  size_t open = declared.find('(');
  name = Trim(declared.substr(0, open));
  first.clear();
  second.clear();
  // Without "(" the trimmed text is the whole name and both numbers stay empty, as for "TEXT".
  if (open == std::string::npos) return;
  // Without a closing parenthesis find returns npos and the substring runs to the end, so
  // "DECIMAL(10" still gives first "10".
  std::string inside = declared.substr(open + 1, declared.find(')', open) - open - 1);
  auto parts = SplitString(inside, ",");
  first = Trim(parts[0]);
  if (parts.size() > 1) second = Trim(parts[1]);
}

std::vector<TNameValueList> SqliteMetaData(TUniConnection& c, const std::string& kind, const TMetaDataRestrictions& r) {
  TParam table{"table", TParamValue::Text(r.table)};
  if (kind == "Tables") {
    // Any tableType other than VIEW, in any case, lists tables; upper(type) then reports "TABLE"
    // or "VIEW".
    std::string type = SameText(r.tableType, "VIEW") ? "view" : "table";
    return Rows(c, "select '' as TABLE_CATALOG, '' as TABLE_SCHEMA, name as TABLE_NAME, upper(type) as TABLE_TYPE "
                   "from sqlite_master where type = :type order by name",
                {{"type", TParamValue::Text(type)}},
                {{"TABLE_CATALOG", "TABLE_CATALOG"}, {"TABLE_SCHEMA", "TABLE_SCHEMA"}, {"TABLE_NAME", "TABLE_NAME"},
                 {"TABLE_TYPE", "TABLE_TYPE"}});
  }
  if (kind == "Columns") {
    auto raw = Rows(c, "select name, type, \"notnull\", dflt_value from pragma_table_info(:table) order by cid", {table},
                    {{"name", "COLUMN_NAME"}, {"type", "TYPE"}, {"notnull", "NOTNULL"}, {"dflt_value", "DEFAULT_VALUE"}});
    std::vector<TNameValueList> rows;
    for (auto& row : raw) {
      std::string name, first, second;
      SplitDeclaredType(row.Value("TYPE"), name, first, second);
      TNameValueList out;
      out.Set("TABLE_SCHEMA", "");
      out.Set("TABLE_NAME", r.table);
      out.Set("COLUMN_NAME", row.Value("COLUMN_NAME"));
      out.Set("DATA_TYPE", name);
      // A type name containing "dec" or "num" counts as numeric: "NUMERIC(10)" gives precision
      // "10" and scale "0", while "VARCHAR(20)" gives length "20" and no precision.
      bool numeric = ContainsText(name, "dec") || ContainsText(name, "num");
      out.Set("DATA_LENGTH", numeric ? "" : first);
      out.Set("DATA_PRECISION", numeric ? first : "");
      out.Set("DATA_SCALE", numeric ? (second.empty() ? "0" : second) : "");
      // SQLite reports notnull as 0 or 1, so NULLABLE is its inverse.
      out.Set("NULLABLE", row.Value("NOTNULL") == "0" ? "1" : "0");
      out.Set("DEFAULT_VALUE", row.Value("DEFAULT_VALUE"));
      rows.push_back(std::move(out));
    }
    return rows;
  }
  if (kind == "Indexes") {
    return Rows(c, "select '' as TABLE_SCHEMA, :table as TABLE_NAME, name as INDEX_NAME, \"unique\" as UNIQUE_FLAG "
                   "from pragma_index_list(:table) order by seq desc",
                {table},
                {{"TABLE_SCHEMA", "TABLE_SCHEMA"}, {"TABLE_NAME", "TABLE_NAME"}, {"INDEX_NAME", "INDEX_NAME"},
                 {"UNIQUE_FLAG", "UNIQUE"}});
  }
  if (kind == "IndexColumns") {
    return Rows(c, "select l.name as INDEX_NAME, i.name as COLUMN_NAME from pragma_index_list(:table) l, "
                   "pragma_index_info(l.name) i order by l.seq desc, i.seqno",
                {table}, {{"INDEX_NAME", "INDEX_NAME"}, {"COLUMN_NAME", "COLUMN_NAME"}});
  }
  // Any other kind raises, whichever provider is in use.
  throw std::runtime_error("Unknown metadata kind " + kind);
}

std::vector<TNameValueList> MsSqlMetaData(TUniConnection& c, const std::string& kind, const TMetaDataRestrictions& r) {
  std::vector<TParam> params{{"schema", TParamValue::Text(r.schema)}, {"table", TParamValue::Text(r.table)}};
  // The schema filter is appended only for a non-empty schema; the :schema parameter is bound
  // either way.
  std::string schemaFilter = r.schema.empty() ? "" : " and TABLE_SCHEMA = :schema";
  if (kind == "Tables") {
    // INFORMATION_SCHEMA.TABLES calls a table "BASE TABLE", so any tableType other than VIEW asks
    // for those.
    params.push_back({"type", TParamValue::Text(SameText(r.tableType, "VIEW") ? "VIEW" : "BASE TABLE")});
    return Rows(c, "select TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE from INFORMATION_SCHEMA.TABLES "
                   "where TABLE_TYPE = :type" + schemaFilter + " order by TABLE_SCHEMA, TABLE_NAME",
                params,
                {{"TABLE_CATALOG", "TABLE_CATALOG"}, {"TABLE_SCHEMA", "TABLE_SCHEMA"}, {"TABLE_NAME", "TABLE_NAME"},
                 {"TABLE_TYPE", "TABLE_TYPE"}});
  }
  if (kind == "Columns") {
    auto rows = Rows(c, "select TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                        "NUMERIC_PRECISION, NUMERIC_SCALE, IS_NULLABLE, COLUMN_DEFAULT from INFORMATION_SCHEMA.COLUMNS "
                        "where TABLE_NAME = :table" + schemaFilter + " order by ORDINAL_POSITION",
                     params,
                     {{"TABLE_SCHEMA", "TABLE_SCHEMA"}, {"TABLE_NAME", "TABLE_NAME"}, {"COLUMN_NAME", "COLUMN_NAME"},
                      {"DATA_TYPE", "DATA_TYPE"}, {"CHARACTER_MAXIMUM_LENGTH", "DATA_LENGTH"},
                      {"NUMERIC_PRECISION", "DATA_PRECISION"}, {"NUMERIC_SCALE", "DATA_SCALE"},
                      {"IS_NULLABLE", "NULLABLE"}, {"COLUMN_DEFAULT", "DEFAULT_VALUE"}});
    // IS_NULLABLE holds "YES" or "NO"; only "YES" becomes "1".
    for (auto& row : rows) row.Set("NULLABLE", row.Value("NULLABLE") == "YES" ? "1" : "0");
    return rows;
  }
  // Indexes and IndexColumns filter sys.objects by table name, and by schema name only when one is
  // given.
  std::string where = " where o.name = :table" + std::string(r.schema.empty() ? "" : " and s.name = :schema");
  if (kind == "Indexes") {
    // index_id 0 is the heap entry of a table without a clustered index, not an index, so it is
    // left out.
    return Rows(c, "select s.name as TABLE_SCHEMA, o.name as TABLE_NAME, i.name as INDEX_NAME, i.is_unique as UNIQUE_FLAG "
                   "from sys.indexes i join sys.objects o on o.object_id = i.object_id join sys.schemas s on "
                   "s.schema_id = o.schema_id" + where + " and i.index_id > 0 order by i.index_id",
                params,
                {{"TABLE_SCHEMA", "TABLE_SCHEMA"}, {"TABLE_NAME", "TABLE_NAME"}, {"INDEX_NAME", "INDEX_NAME"},
                 {"UNIQUE_FLAG", "UNIQUE"}});
  }
  if (kind == "IndexColumns") {
    // Ordering by index_id then key_ordinal keeps each index's columns together and in key order.
    return Rows(c, "select i.name as INDEX_NAME, co.name as COLUMN_NAME from sys.indexes i join sys.objects o on "
                   "o.object_id = i.object_id join sys.schemas s on s.schema_id = o.schema_id join sys.index_columns ic "
                   "on ic.object_id = i.object_id and ic.index_id = i.index_id join sys.columns co on co.object_id = "
                   "i.object_id and co.column_id = ic.column_id" + where + " order by i.index_id, ic.key_ordinal",
                params, {{"INDEX_NAME", "INDEX_NAME"}, {"COLUMN_NAME", "COLUMN_NAME"}});
  }
  throw std::runtime_error("Unknown metadata kind " + kind);
}

}  // namespace

std::vector<TNameValueList> ReadMetaData(TUniConnection& connection, const std::string& kind,
                                         const TMetaDataRestrictions& restrictions) {
  // Provider name SQLite in any case selects the SQLite queries; every other name gets the SQL
  // Server ones.
  if (SameText(connection.ProviderName, "SQLite")) return SqliteMetaData(connection, kind, restrictions);
  return MsSqlMetaData(connection, kind, restrictions);
}

}  // namespace quarrow
