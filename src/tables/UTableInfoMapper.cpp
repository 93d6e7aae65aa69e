#include "tables/UTableInfoMapper.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBDictionary.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "platform/TextUtil.h"
#include "tables/USqlServerKeys.h"
#include "tables/USqliteDefault.h"

namespace quarrow {

namespace {

// Entries last first, as the catalogue rules walk them.
template <class Fn>
void ForEachReversed(const TNameValueList& list, Fn fn) {
  auto entries = list.Entries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) fn(it->first, it->second);
}

}  // namespace

TLogger& TTableInfoMapper::RunLog() const { return Log != nullptr ? *Log : TLog::Global(); }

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
  RunLog().Debug("TTableInfoMapper.Map: " + sourceKind + " " + sourceSchema + "." + sourceTable + " to " +
                       destKind + " " + destSchema + "." + destTable);
  SourceKind = sourceKind;
  DestKind = destKind;
  SourceKindKey = DBKindKey(sourceKind);
  DestKindKey = DBKindKey(destKind);
  TDBDictionary* dictionary = sourceDictionary;
  if (dictionary == nullptr) throw std::runtime_error("No source database to read " + sourceTable + " from");
  std::unique_ptr<TTableInfo> info = dictionary->GetTableInfo(sourceSchema, sourceTable);
  if (info->FieldNames.empty()) throw std::runtime_error("The source table " + sourceTable + " has no columns or does not exist");
  Values = TColumnProfiles();
  if (SourceKindKey == "sqlite" && dictionary->Connection() != nullptr) {
    // What the columns hold decides where their declared types do not.
    std::vector<std::string> declaredTypes;
    for (const auto& column : info->FieldNames) declaredTypes.push_back(info->FieldTypes.Value(column));
    Values = ProfileSqliteTable(*dictionary->Connection(), dictionary->Helper(), sourceTable, info->FieldNames, declaredTypes, Log);
  }
  info->SchemaName = destSchema;
  info->TableName = destTable;
  MapStructure(*info);
  return info;
}

void TTableInfoMapper::MapStructure(TTableInfo& info) {
  Notices.clear();
  const bool sameKind = SourceKindKey == DestKindKey;
  const bool sqliteToMsSql = SourceKindKey == "sqlite" && DestKindKey == "mssql";
  const TNameValueList sourceTypes = info.FieldTypes;

  if (!sqliteToMsSql) MapDefaultsBySourceKind(info, sourceTypes);
  TypeMap.Log = Log;
  TypeMap.SetSourceKind(SourceKind);
  TypeMap.SetDestKind(DestKind);
  info.FieldTypes = TypeMap.MapTypes(sourceTypes, Values.Empty() ? nullptr : &Values);
  if (sameKind) return;

  for (const auto& column : info.FieldNames) {
    std::string type = info.FieldTypes.Value(column);
    if (TextToBool(info.Identities.Value(column)) && type == "numeric(18,0)") info.FieldTypes.Set(column, "bigint");
  }
  if (sqliteToMsSql) {
    MapSqliteDefaults(info, sourceTypes);
  } else {
    MapDefaultsByDestKind(info);
  }
  for (const auto& column : info.FieldNames) {
    if (TextToBool(info.Identities.Value(column))) info.PrimaryKeys.Set(column, "-1");
  }
  if (DestKindKey == "mssql") {
    std::vector<std::string> dropped;
    FitKeysForSqlServer(info, Values.Empty() ? nullptr : &Values, TypeMap.ServerMajorVersion(), dropped);
    for (auto& text : dropped) Notices.push_back({kLogError, std::move(text)});
  } else {
    DropLargeObjectIndexes(info);
  }
}

void TTableInfoMapper::MapSqliteDefaults(TTableInfo& info, const TNameValueList& sourceTypes) {
  TLogger& log = RunLog();
  const std::string table = (info.SchemaName.empty() ? "" : info.SchemaName + ".") + info.TableName;
  for (const auto& column : info.FieldNames) {
    const std::string raw = info.Defaults.Value(column);
    TTranslatedDefault translated =
        SqliteDefaultForSqlServer(raw, sourceTypes.Value(column), info.FieldTypes.Value(column));
    // SQL Server keys take no default, literal or expression.
    if (TextToBool(info.PrimaryKeys.Value(column)) || TextToBool(info.Identities.Value(column))) translated = {};
    if (!translated.Warning.empty()) {
      Notices.push_back({kLogWarn, "The table " + table + " is created without the default " + raw + " of column " +
                                       column + ": " + translated.Warning + "."});
    }
    if (translated.Value != raw) log.Debug("TTableInfoMapper.ConvertDefaultValues: " + raw + " => " + translated.Value);
    info.Defaults.Set(column, translated.Value);
    info.DefaultExpressions.Set(column, translated.IsExpression ? "-1" : "0");
  }
}

void TTableInfoMapper::MapDefaultsBySourceKind(TTableInfo& info, const TNameValueList& sourceTypes) {
  TLogger& log = RunLog();
  const bool sameKind = SourceKindKey == DestKindKey;
  ForEachReversed(info.Defaults, [&](const std::string& column, const std::string& raw) {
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
}

void TTableInfoMapper::MapDefaultsByDestKind(TTableInfo& info) {
  TLogger& log = RunLog();
  ForEachReversed(info.Defaults, [&](const std::string& column, const std::string& value) {
    std::string type = LowerCase(info.FieldTypes.Value(column));
    std::string changed = value;
    if (DestKindKey == "mysql" && (type.find("text") != std::string::npos || type == "datetime")) changed.clear();
    // DEFAULT NULL is no default.
    if (SameText(value, "null")) changed.clear();
    if (DestKindKey == "mssql" && TextToBool(info.PrimaryKeys.Value(column))) changed.clear();
    if (changed != value) log.Debug("TTableInfoMapper.ConvertDefaultValuesByDestDBType: " + value + " => " + changed);
    info.Defaults.Set(column, changed);
  });
}

void TTableInfoMapper::DropLargeObjectIndexes(TTableInfo& info) {
  auto kinds = info.IndexKinds.Entries();
  for (auto it = kinds.rbegin(); it != kinds.rend(); ++it) {
    const std::string& index = it->first;
    std::string column = info.IndexColumns.Value(index);
    if (column.empty() || column.find(',') != std::string::npos || !info.FieldTypes.Has(column)) continue;
    std::string type = LowerCase(info.FieldTypes.Value(column));
    bool large = false;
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
}

void TTableCreateHelper::MapFieldKinds(const TNameValueList& columnKinds, const std::string& destKind) {
  KindMap.SetDestKind(destKind);
  TLogger& log = Log != nullptr ? *Log : TLog::Global();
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

void TTableCreateHelper::FitToValues(const TNameValueList& columnKinds, const TColumnProfiles& values,
                                     int serverMajorVersion) {
  // The SQLite type a column of each kind comes from; dates keep the type of their kind.
  static const TNameValueList declaredByKind = [] {
    TNameValueList list;
    for (const char* kind : {"smallint", "integer", "word", "autoinc", "largeint", "longword", "shortint", "byte"}) {
      list.Set(kind, "integer");
    }
    for (const char* kind : {"float", "extended", "single"}) list.Set(kind, "real");
    for (const char* kind : {"currency", "bcd", "fmtbcd"}) list.Set(kind, "numeric");
    list.Set("boolean", "boolean");
    for (const char* kind : {"memo", "widememo", "fmtmemo"}) list.Set(kind, "text");
    for (const char* kind : {"bytes", "varbytes", "blob", "graphic", "orablob"}) list.Set(kind, "blob");
    list.Set("unknown", "");
    list.Set("variant", "");
    return list;
  }();
  const bool configuredText = !KindMap.DefaultFieldType.empty();
  for (const auto& [column, kindName] : columnKinds.Entries()) {
    const TColumnProfile* profile = values.Find(column);
    if (profile == nullptr || profile->Values() == 0) continue;
    std::string kind = ReplaceAll(LowerCase(kindName), "ft", "");
    std::string declared;
    if (kind == "string" || kind == "widestring" || kind == "fixedchar" || kind == "fixedwidechar") {
      if (configuredText) continue;  // the type the settings give text columns
      declared = "varchar(" + std::to_string(kMaxSizedNVarChar) + ")";
    } else if (declaredByKind.Has(kind)) {
      declared = declaredByKind.Value(kind);
    } else {
      continue;
    }
    ColumnTypes.Set(column, SqliteTypeForSqlServer(declared, serverMajorVersion, *profile));
  }
}

}  // namespace quarrow
