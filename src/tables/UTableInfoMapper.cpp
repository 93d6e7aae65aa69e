#include "tables/UTableInfoMapper.h"

#include <stdexcept>

#include "app/ULog.h"
#include "db/UDBDictionary.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "platform/TextUtil.h"
#include "session/USessionDatabases.h"

namespace quarrow {

namespace {

// Entries last first, as the catalogue rules walk them.
template <class Fn>
void ForEachReversed(const TNameValueList& list, Fn fn) {
  auto entries = list.Entries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) fn(it->first, it->second);
}

bool IsDateTime2(const std::string& type) { return StartsText("datetime2", type); }

}  // namespace

std::string SqliteClockDefaultForSqlServer(const std::string& sqliteDefault, const std::string& destType) {
  std::string raw = Trim(sqliteDefault);
  while (raw.size() >= 2 && raw.front() == '(' && raw.back() == ')') raw = Trim(raw.substr(1, raw.size() - 2));
  raw = ReplaceAll(ReplaceAll(raw, " ", ""), "\"", "'");
  const std::string v = LowerCase(raw);  // function names; strftime formats are compared as written
  const std::string type = LowerCase(destType);
  const bool text = type.find("char") != std::string::npos || type.find("text") != std::string::npos;
  // SQLite's clock defaults are UTC, in its text forms when stored as text.
  const std::string now = IsDateTime2(type) ? "sysutcdatetime()" : "getutcdate()";
  const std::string today = text ? "convert(nvarchar(10), getutcdate(), 23)" : "cast(getutcdate() as date)";
  const std::string clock = text ? "convert(nvarchar(8), getutcdate(), 108)" : "cast(sysutcdatetime() as time)";
  const std::string timestamp = text ? "convert(nvarchar(19), getutcdate(), 120)"
                                : type == "date"          ? today
                                : StartsText("time", type) ? clock
                                                           : now;
  if (v == "current_timestamp" || v == "datetime('now')") return timestamp;
  if (v == "current_date" || v == "date('now')") return today;
  if (v == "current_time" || v == "time('now')") return clock;
  if (StartsText("strftime(", v)) {
    if (raw == "strftime('%Y-%m-%d%H:%M:%S','now')" || raw == "strftime('%Y-%m-%dT%H:%M:%S','now')") return timestamp;
    if (raw == "strftime('%Y-%m-%d','now')") return today;
    if (raw == "strftime('%s','now')") return "datediff_big(second, '19700101', getutcdate())";
    return "?";
  }
  for (const char* function : {"julianday(", "unixepoch(", "datetime(", "date(", "time(", "random(", "randomblob("}) {
    if (StartsText(function, v)) return "?";
  }
  return {};
}

std::string TTableInfoMapper::SimplifyDefaultValue(const std::string& value) {
  std::string v = value;
  if (v.find('(') != std::string::npos && v.find(')') != std::string::npos && v.find("()") == std::string::npos) {
    size_t open = v.find('(');
    size_t close = v.find(')', open + 1);
    v = v.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  }
  if (size_t open = v.find('('); open != std::string::npos) v = v.substr(open + 1);
  if (size_t cast = v.find("::"); cast != std::string::npos) {
    v = v.find("seq") != std::string::npos ? std::string() : v.substr(0, cast);
  }
  if (size_t n = v.find("N'"); n != std::string::npos) v = v.substr(n + 1);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = ReplaceAll(v.substr(1, v.size() - 2), "''", "'");
  if (v != value) TLog::Global().Debug("TTableInfoMapper.SimplifyDefaultValue: " + value + " => " + v);
  return v;
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(const std::string& sourceKind, const std::string& sourceSchema,
                                                  const std::string& sourceTable, const std::string& destKind,
                                                  const std::string& destSchema, const std::string& destTable,
                                                  TDBDictionary* sourceDictionary) {
  TLog::Global().Debug("TTableInfoMapper.Map: " + sourceKind + " " + sourceSchema + "." + sourceTable + " to " +
                       destKind + " " + destSchema + "." + destTable);
  SourceKind = sourceKind;
  DestKind = destKind;
  SourceKindKey = DBKindKey(sourceKind);
  DestKindKey = DBKindKey(destKind);
  TDBDictionary* dictionary = sourceDictionary != nullptr ? sourceDictionary : SourceDictionary();
  if (dictionary == nullptr) throw std::runtime_error("No source database to read " + sourceTable + " from");
  std::unique_ptr<TTableInfo> info = dictionary->GetTableInfo(sourceSchema, sourceTable);
  if (info->FieldNames.empty()) throw std::runtime_error("The source table " + sourceTable + " has no columns or does not exist");
  info->SchemaName = destSchema;
  info->TableName = destTable;
  MapStructure(*info);
  return info;
}

void TTableInfoMapper::MapStructure(TTableInfo& info) {
  TLogger& log = TLog::Global();
  const bool sameKind = SourceKindKey == DestKindKey;
  const TNameValueList sourceTypes = info.FieldTypes;

  // Clock functions are kept aside before simplifying, which would reduce datetime('now') to now.
  TNameValueList clockDefaults;
  if (SourceKindKey == "sqlite" && !sameKind) {
    for (const auto& [column, value] : info.Defaults.Entries()) {
      if (!SqliteClockDefaultForSqlServer(value, "datetime").empty()) clockDefaults.Set(column, value);
    }
  }
  ForEachReversed(info.Defaults, [&](const std::string& column, const std::string& raw) {
    if (clockDefaults.Has(column)) return;
    std::string value = SimplifyDefaultValue(raw);
    std::string stored = value;
    if (!sameKind && !value.empty()) {
      std::string type = LowerCase(sourceTypes.Value(column));
      if (SourceKindKey == "mysql" && type == "bit") stored = value.find('1') != std::string::npos ? "1" : "0";
      if (SourceKindKey == "mysql" && type.find("int") != std::string::npos) stored = ReplaceAll(value, "\"", "");
      if (SourceKindKey == "postgres" && type.find("int") != std::string::npos && value.find("seq") != std::string::npos) {
        stored.clear();
      }
      if (SourceKindKey == "sqlite" && type == "boolean") stored = LowerCase(value).find('t') != std::string::npos ? "1" : "0";
    }
    if (stored != value) log.Debug("TTableInfoMapper.ConvertDefaultValuesBySourceDBType: " + value + " => " + stored);
    info.Defaults.Set(column, stored);
  });

  TypeMap.SetSourceKind(SourceKind);
  TypeMap.SetDestKind(DestKind);
  info.FieldTypes = TypeMap.MapTypes(sourceTypes);

  if (!sameKind) {
    for (const auto& column : info.FieldNames) {
      std::string type = info.FieldTypes.Value(column);
      if (TextToBool(info.Identities.Value(column)) && type == "numeric(18,0)") info.FieldTypes.Set(column, "bigint");
    }
    ForEachReversed(info.Defaults, [&](const std::string& column, const std::string& value) {
      std::string type = LowerCase(info.FieldTypes.Value(column));
      std::string changed = value;
      if (clockDefaults.Has(column)) {
        std::string expression = SqliteClockDefaultForSqlServer(clockDefaults.Value(column), type);
        if (expression == "?") {
          log.Info("TTableInfoMapper: the default " + clockDefaults.Value(column) + " of column " + column +
                   " has no SQL Server equivalent and is left out");
          changed.clear();
        } else {
          changed = expression;
          info.DefaultExpressions.Set(column, "-1");
        }
      } else {
        if (DestKindKey == "mysql" && (type.find("text") != std::string::npos || type == "datetime")) changed.clear();
        if (SameText(value, "null")) changed = type.find("int") != std::string::npos ? "0" : "";
      }
      // SQL Server keys take no default, literal or expression.
      if (DestKindKey == "mssql" && TextToBool(info.PrimaryKeys.Value(column)) && !changed.empty()) {
        changed.clear();
        info.DefaultExpressions.Set(column, "0");
      }
      if (changed != value) log.Debug("TTableInfoMapper.ConvertDefaultValuesByDestDBType: " + value + " => " + changed);
      info.Defaults.Set(column, changed);
    });
  }

  // Keys and indexes on large-object columns cannot exist on the destination.
  auto kinds = info.IndexKinds.Entries();
  for (auto it = kinds.rbegin(); it != kinds.rend(); ++it) {
    const std::string& index = it->first;
    std::string column = info.IndexColumns.Value(index);
    if (column.empty() || column.find(',') != std::string::npos || !info.FieldTypes.Has(column)) continue;
    std::string type = LowerCase(info.FieldTypes.Value(column));
    bool large = false;
    if (DestKindKey == "mssql") large = type.find("(max)") != std::string::npos || type == "ntext" || type == "image";
    if (DestKindKey == "mysql") large = type.find("blob") != std::string::npos || type.find("text") != std::string::npos;
    if (DestKindKey == "oracle") large = type == "blob" || type == "clob" || type == "nclob";
    if (!large) continue;
    TNameValueList keptKinds, keptColumns;
    for (const auto& [name, kind] : info.IndexKinds.Entries()) {
      if (name != index) keptKinds.Set(name, kind);
    }
    for (const auto& [name, columns] : info.IndexColumns.Entries()) {
      if (name != index) keptColumns.Set(name, columns);
    }
    info.IndexKinds = keptKinds;
    info.IndexColumns = keptColumns;
    info.PrimaryKeys.Set(column, "false");
  }
  // A primary key on a large-object column itself is dropped the same way.
  if (DestKindKey == "mssql") {
    for (const auto& column : info.FieldNames) {
      if (LowerCase(info.FieldTypes.Value(column)).find("(max)") != std::string::npos) info.PrimaryKeys.Set(column, "false");
    }
  }
  for (const auto& column : info.FieldNames) {
    if (TextToBool(info.Identities.Value(column))) info.PrimaryKeys.Set(column, "-1");
  }
}

void TTableCreateHelper::MapFieldKinds(const TNameValueList& columnKinds, const std::string& destKind) {
  KindMap.SetDestKind(destKind);
  TLogger& log = TLog::Global();
  log.Debug("Source DB Type: Query");
  ColumnTypes.Clear();
  std::vector<std::string> entries;
  for (const auto& [column, kind] : columnKinds.Entries()) entries.push_back(column + "=" + KindMap.GetSqlType(kind));
  TDBObjectFactory::CreateDBHelper(NormalizeDBType(destKind))->AdjustColumnTypes(entries);
  for (const auto& entry : entries) {
    size_t eq = entry.find('=');
    ColumnTypes.Set(entry.substr(0, eq), entry.substr(eq + 1));
  }
  log.Debug("Dest DB Type: " + destKind + "\r\n" + JoinStrings(entries, "\r\n"));
}

}  // namespace quarrow
