#include "tables/UFieldTypeMap.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

TNameValueList MakeList(std::initializer_list<std::pair<const char*, const char*>> entries) {
  TNameValueList list;
  for (const auto& [name, value] : entries) list.Set(name, value);
  return list;
}

// Native type (lower case, without size) to neutral type.
const TNameValueList* SourceTable(const std::string& key) {
  static const TNameValueList sqlite = MakeList({{"integer", "bigint"}, {"int", "bigint"}, {"tinyint", "int"},
      {"numeric", "numeric"}, {"real", "real"}, {"float", "float"}, {"decimal", "decimal"}, {"nvarchar", "nvarchar"},
      {"nchar", "nchar"}, {"varchar", "varchar"}, {"char", "char"}, {"date", "date"}, {"datetime", "datetime"},
      {"text", "clob"}, {"ntext", "nclob"}, {"clob", "clob"}, {"blob", "blob"}, {"boolean", "bit"}, {"bit", "bit"}});
  static const TNameValueList mssql = MakeList({{"bigint", "bigint"}, {"binary", "raw"}, {"bit", "bit"},
      {"char", "char"}, {"date", "date"}, {"datetime", "datetime"}, {"decimal", "decimal"}, {"float", "float"},
      {"image", "blob"}, {"int", "int"}, {"money", "money"}, {"nchar", "nchar"}, {"ntext", "nclob"},
      {"numeric", "numeric"}, {"nvarchar", "nvarchar"}, {"nvarchar(MAX)", "nclob"}, {"real", "real"},
      {"smalldatetime", "datetime"}, {"smallint", "int"}, {"smallmoney", "money"}, {"sql_variant", "other"},
      {"text", "clob"}, {"timestamp", "varchar"}, {"tinyint", "int"}, {"uniqueidentifier", "varchar"},
      {"varbinary", "blob"}, {"varbinary(MAX)", "blob"}, {"varchar", "varchar"}, {"varchar(MAX)", "clob"},
      {"xml", "xml"}});
  if (key == "sqlite" || key == "dbf") return &sqlite;
  if (key == "mssql") return &mssql;
  return nullptr;
}

// Neutral type to native type.
const TNameValueList* DestTable(const std::string& key) {
  static const TNameValueList mssql = MakeList({{"char", "char"}, {"nchar", "nchar"}, {"varchar", "varchar"},
      {"nvarchar", "nvarchar"}, {"blob", "varbinary(MAX)"}, {"clob", "varchar(MAX)"}, {"nclob", "nvarchar(MAX)"},
      {"raw", "binary"}, {"bigint", "bigint"}, {"int", "int"}, {"bit", "bit"}, {"xml", "xml"}, {"date", "datetime"},
      {"time", "datetime"}, {"datetime", "datetime"}, {"timestamp", "datetime"}, {"real", "real"},
      {"double", "real"}, {"decimal", "decimal"}, {"float", "float"}, {"numeric", "numeric"}, {"money", "money"},
      {"other", "varchar"}});
  static const TNameValueList sqlite = MakeList({{"char", "char"}, {"nchar", "nchar"}, {"varchar", "varchar"},
      {"nvarchar", "nvarchar"}, {"blob", "blob"}, {"clob", "clob"}, {"nclob", "ntext"}, {"raw", "bit varying"},
      {"bigint", "integer"}, {"int", "integer"}, {"bit", "boolean"}, {"xml", "xml"}, {"date", "date"},
      {"time", "datetime"}, {"datetime", "datetime"}, {"timestamp", "datetime"}, {"real", "real"},
      {"double", "real"}, {"decimal", "numeric"}, {"float", "real"}, {"numeric", "numeric"}, {"money", "numeric"},
      {"other", "varchar"}});
  if (key == "mssql") return &mssql;
  if (key == "sqlite") return &sqlite;
  return nullptr;
}

const TNameValueList* FieldKindTable(const std::string& key) {
  static const TNameValueList mssql = MakeList({{"integer", "int"}, {"largeint", "bigint"}, {"bytes", "binary"},
      {"boolean", "bit"}, {"string", "varchar(255)"}, {"datetime", "datetime"}, {"date", "datetime"},
      {"time", "datetime"}, {"timestamp", "datetime"}, {"float", "float"}, {"blob", "varbinary(MAX)"},
      {"widestring", "nvarchar(255)"}, {"memo", "varchar(MAX)"}, {"unknown", "varchar(255)"},
      {"guid", "uniqueidentifier"}});
  static const TNameValueList sqlite = MakeList({{"integer", "integer"}, {"largeint", "bigint"}, {"bytes", "string"},
      {"boolean", "boolean"}, {"string", "varchar(255)"}, {"datetime", "datetime"}, {"date", "date"},
      {"time", "time"}, {"timestamp", "timestamp"}, {"float", "double"}, {"blob", "blob"},
      {"widestring", "vargraphic(255)"}, {"memo", "text"}, {"unknown", "varchar(255)"}});
  if (key == "mssql") return &mssql;
  if (key == "sqlite") return &sqlite;
  return nullptr;
}

}  // namespace

std::string DBKindKey(const std::string& kind) { return LowerCase(NormalizeDBType(kind)); }

int SqlServerMajorVersionOf(const std::string& banner) {
  // "Microsoft SQL Server 2019 (RTM-CU22) (KB5027702) - 15.0.4322.2 (X64) ..." and
  // "Microsoft SQL Server  2000 - 8.00.760 (Intel X86)": the number after " - ".
  size_t dash = banner.find(" - ");
  while (dash != std::string::npos) {
    size_t i = dash + 3;
    size_t start = i;
    while (i < banner.size() && banner[i] >= '0' && banner[i] <= '9') ++i;
    if (i > start && i < banner.size() && banner[i] == '.') return StrToIntDef(banner.substr(start, i - start), 0);
    dash = banner.find(" - ", dash + 3);
  }
  return 0;
}

int TargetSqlServerMajorVersion(TDBObjectFactory* target) {
  if (target == nullptr) return 12;
  TUniConnection& connection = target->GetConnection();
  if (!connection.Connected()) throw std::runtime_error("Connection is not connected");
  int version = SqlServerMajorVersionOf(connection.ServerVersionText());
  if (version == 0) throw std::runtime_error("Cannot read the SQL Server version from: " + connection.ServerVersionText());
  return version;
}

TDBFieldTypeMap::TDBFieldTypeMap() = default;
TDBFieldTypeMap::~TDBFieldTypeMap() = default;

void TDBFieldTypeMap::SetSourceKind(const std::string& kind) {
  SourceKind = kind;
  SourceKindKey = DBKindKey(kind);
  if (const TNameValueList* table = SourceTable(SourceKindKey)) sourceTable_ = table;
}

void TDBFieldTypeMap::SetDestKind(const std::string& kind) {
  DestKind = kind;
  DestKindKey = DBKindKey(kind);
  if (const TNameValueList* table = DestTable(DestKindKey)) destTable_ = table;
  destHelper_ = TDBObjectFactory::CreateDBHelper(NormalizeDBType(kind));
}

int TDBFieldTypeMap::ServerVersion() {
  if (serverVersion_ == 0) serverVersion_ = TargetSqlServerMajorVersion(Target);
  return serverVersion_;
}

TNameValueList TDBFieldTypeMap::MapTypes(const TNameValueList& columnTypes, const TColumnProfiles* values) {
  TNameValueList result;
  if (SourceKind == DestKind) {
    for (const auto& [column, type] : columnTypes.Entries()) result.Set(column, AdjustSameKind(type));
    return result;
  }
  std::vector<std::string> entries;
  for (const auto& [column, type] : columnTypes.Entries()) {
    const TColumnProfile* profile = values != nullptr ? values->Find(column) : nullptr;
    entries.push_back(column + "=" + ConvertType(type, profile));
  }
  if (destHelper_) destHelper_->AdjustColumnTypes(entries);
  for (const auto& entry : entries) {
    size_t eq = entry.find('=');
    result.Set(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return result;
}

std::string TDBFieldTypeMap::ConvertType(const std::string& nativeType, const TColumnProfile* values) {
  if (sourceTable_ == nullptr || destTable_ == nullptr) return {};
  std::string result;
  if (SourceKindKey == "sqlite" && DestKindKey == "mssql") {
    result = SqliteTypeForSqlServer(nativeType, ServerVersion(), values != nullptr ? *values : TColumnProfile());
  } else {
    result = ConvertThroughNeutralTypes(nativeType);
  }
  (Log != nullptr ? *Log : TLog::Global()).Info("TDBFieldTypeMap.ConvertType: " + SourceKind + " " + nativeType + " => " + DestKind + " " + result);
  return result;
}

std::string TDBFieldTypeMap::ConvertThroughNeutralTypes(const std::string& t) {
  std::string b = LowerCase(Trim(t));
  if (b.find('(') != std::string::npos && b.find("(max)") == std::string::npos) b = b.substr(0, b.find('('));
  size_t at = t.find(b);
  std::string suffix = at == std::string::npos ? std::string() : t.substr(at + b.size());
  std::string neutral;
  if (!sourceTable_->Has(b)) {
    neutral = "other";
  } else if (SourceKindKey == "mssql" && t == "decimal(18,0)") {
    neutral = "bigint";
    suffix.clear();
  } else if (SourceKindKey == "sqlite" && t.find("varchar") != std::string::npos) {
    long long n = DeclaredLength(suffix.size() > 2 ? suffix.substr(1, suffix.find(')') - 1) : std::string());
    if (n > 255) {
      neutral = "clob";
      suffix.clear();
    }
  } else {
    neutral = sourceTable_->Value(b);
  }
  std::string r = destTable_->Value(neutral);
  if (r.empty()) r = destTable_->Value("other");
  if (suffix == "(,)") suffix.clear();
  if (suffix == "(0)") suffix = "(255)";
  r = AdjustTypeSize(Trim(r) + suffix);
  if (DestKindKey == "mssql" && ServerVersion() <= 8) {
    std::string upper = UpperCase(r);
    if (upper == "VARCHAR(MAX)") r = "TEXT";
    if (upper == "NVARCHAR(MAX)") r = "NTEXT";
    if (upper == "VARBINARY(MAX)") r = "IMAGE";
  }
  return r;
}

std::string TDBFieldTypeMap::AdjustTypeSize(const std::string& r) const {
  for (const char* bare : {"varchar", "varchar2", "nvarchar", "nvarchar2", "char", "nchar"}) {
    if (r == bare) return r + "(255)";
  }
  size_t open = r.find('(');
  size_t close = r.find(')');
  if (r.find("varchar") == std::string::npos || open == std::string::npos || close == std::string::npos) return r;
  std::string inner = r.substr(open + 1, close - open - 1);
  long long length = DeclaredLength(inner);
  if (length < 0) return r.substr(0, open) + "(255)";
  if (DestKindKey == "mssql" && length > 4000) return LowerCase(Trim(r.substr(0, open))) + "(MAX)";
  return r;
}

std::string TDBFieldTypeMap::AdjustSameKind(const std::string& type) {
  if (DestKindKey == "mssql" && ServerVersion() <= 8) {
    std::string upper = UpperCase(type);
    if (upper == "VARCHAR(MAX)") return "TEXT";
    if (upper == "NVARCHAR(MAX)") return "NTEXT";
    if (upper == "VARBINARY(MAX)") return "IMAGE";
  }
  return type;
}

void TFieldKindTypeMap::SetDestKind(const std::string& kind) {
  DestKind = kind;
  destKey_ = DBKindKey(kind);
  if (const TNameValueList* table = FieldKindTable(destKey_)) table_ = table;
}

std::string TFieldKindTypeMap::GetSqlType(const std::string& fieldKind) const {
  if (table_ == nullptr) return {};
  std::string k = ReplaceAll(LowerCase(fieldKind), "ft", "");
  const std::string& configured = DefaultFieldType;
  if (k == "string" && !configured.empty()) return configured;
  if (destKey_ == "mssql") {
    // Query columns of this program come from SQLite, whose texts are Unicode of any length and
    // whose integers are 64-bit: types that hold every such value.
    int version = serverVersion_ != 0 ? serverVersion_ : TargetSqlServerMajorVersion(Target);
    static const TNameValueList sqliteKinds = MakeList({{"integer", "bigint"}, {"smallint", "bigint"},
        {"largeint", "bigint"}, {"string", "nvarchar(4000)"}, {"widestring", "nvarchar(4000)"},
        {"fixedchar", "nvarchar(4000)"}, {"memo", "nvarchar(MAX)"}, {"widememo", "nvarchar(MAX)"},
        {"float", "float"}, {"bcd", "decimal(38,19)"}, {"fmtbcd", "decimal(38,19)"}, {"currency", "decimal(38,19)"},
        {"bytes", "varbinary(MAX)"}, {"varbytes", "varbinary(MAX)"}, {"blob", "varbinary(MAX)"},
        {"unknown", "nvarchar(MAX)"}});
    std::string type = sqliteKinds.Value(k);
    if (k == "date") type = version >= 10 ? "date" : "datetime";
    if (k == "datetime" || k == "timestamp") type = version >= 10 ? "datetime2(7)" : "datetime";
    if (k == "time") type = version >= 10 ? "time(7)" : "datetime";
    if (type.empty()) type = table_->Value(k);
    if (type.empty()) type = sqliteKinds.Value("unknown");
    if (version <= 8) {
      if (type == "nvarchar(MAX)") type = "ntext";
      if (type == "varbinary(MAX)") type = "image";
    }
    return type;
  }
  std::string type = table_->Value(k);
  return type.empty() ? table_->Value("unknown") : type;
}

}  // namespace quarrow
