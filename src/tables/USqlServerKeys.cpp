#include "tables/USqlServerKeys.h"

#include <algorithm>
#include <map>

#include "platform/TextUtil.h"
#include "tables/USqliteColumnType.h"

namespace quarrow {

namespace {

constexpr int64_t kMaxSizedVarBinary = 8000;

struct TTypeParts {
  std::string base;
  std::string args;  // between the parentheses, "" without
};

TTypeParts PartsOf(const std::string& type) {
  std::string t = LowerCase(ReplaceAll(type, " ", ""));
  size_t open = t.find('(');
  if (open == std::string::npos) return {t, {}};
  size_t close = t.find(')', open);
  return {t.substr(0, open), t.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1)};
}

bool IsNText(const std::string& base) { return base == "nvarchar" || base == "nchar"; }
bool IsBytes(const std::string& base) { return base == "varbinary" || base == "binary"; }

// The key of a table as it will be created: its name, whether it is the primary key, its columns.
struct TKey {
  std::string name;
  bool primary = false;
  std::vector<std::string> columns;
};

class TKeyFitter {
 public:
  TKeyFitter(TTableInfo& info, const TColumnProfiles* values) : info_(info), values_(values) {}

  // Empty when the key fits; the column types it needs go into `types`. Otherwise why not.
  std::string Fit(const TKey& key, int64_t limit, std::map<std::string, std::string>& types) const {
    for (const auto& column : key.columns) {
      const TColumnProfile* p = Profile(column);
      std::string type = TypeOf(column, types);
      if (key.primary && p != nullptr && p->Nulls > 0) return column + " holds NULL, which a primary key does not take";
      if (SqlServerKeyBytes(type) < 0) {
        std::string bounded = p != nullptr ? DataBounded(type, *p) : std::string();
        if (bounded.empty() || SqlServerKeyBytes(bounded) < 0) {
          if (p == nullptr) return column + " is of type " + type + ", which no index takes";
          TTypeParts parts = PartsOf(type);
          const bool bytes = IsBytes(parts.base) || parts.base == "image";
          return "the longest value of " + column + " has " +
                 (bytes ? std::to_string(p->LongestBytes) + " bytes" : std::to_string(p->LongestValueText) + " characters") +
                 ", more than an index takes";
        }
        types[column] = bounded;
      }
    }
    int64_t bytes = Bytes(key, types);
    if (bytes > limit) {
      // Declared lengths beyond the data's give way first.
      for (const auto& column : key.columns) {
        if (const TColumnProfile* p = Profile(column)) {
          std::string bounded = DataBounded(TypeOf(column, types), *p);
          if (!bounded.empty()) types[column] = bounded;
        }
      }
      bytes = Bytes(key, types);
    }
    if (bytes > limit) {
      return "its columns take up to " + std::to_string(bytes) + " bytes, more than the " + std::to_string(limit) +
             " bytes SQL Server allows for " + (key.primary ? "a primary key" : "an index key");
    }
    return {};
  }

  std::string TypeOf(const std::string& column, const std::map<std::string, std::string>& types) const {
    auto it = types.find(column);
    return it != types.end() ? it->second : info_.FieldTypes.Value(column);
  }

 private:
  const TColumnProfile* Profile(const std::string& column) const {
    return values_ != nullptr ? values_->Find(column) : nullptr;
  }

  int64_t Bytes(const TKey& key, const std::map<std::string, std::string>& types) const {
    int64_t total = 0;
    for (const auto& column : key.columns) total += std::max<int64_t>(SqlServerKeyBytes(TypeOf(column, types)), 0);
    return total;
  }

  // The text or binary type just long enough for the column's values; empty when `type` is none
  // of those or no such sized type holds them.
  static std::string DataBounded(const std::string& type, const TColumnProfile& p) {
    TTypeParts parts = PartsOf(type);
    const bool unbounded = parts.args == "max";
    if (IsNText(parts.base) || parts.base == "ntext") {
      int64_t n = std::max<int64_t>(p.LongestValueText, 1);
      if (n > kMaxSizedNVarChar) return {};
      if (!unbounded && parts.base != "ntext" && StrToInt64Def(parts.args, 0) <= n) return {};
      return "nvarchar(" + std::to_string(n) + ")";
    }
    if (IsBytes(parts.base) || parts.base == "image") {
      int64_t n = std::max<int64_t>(p.LongestBytes, 1);
      if (n > kMaxSizedVarBinary) return {};
      if (!unbounded && parts.base != "image" && StrToInt64Def(parts.args, 0) <= n) return {};
      return "varbinary(" + std::to_string(n) + ")";
    }
    return {};
  }

  TTableInfo& info_;
  const TColumnProfiles* values_;
};

void RemoveEntry(TNameValueList& list, const std::string& name) {
  TNameValueList kept;
  for (const auto& [n, value] : list.Entries()) {
    if (n != name) kept.Set(n, value);
  }
  list = kept;
}

std::string ColumnList(const std::vector<std::string>& columns) { return JoinStrings(columns, ", "); }

}  // namespace

int64_t SqlServerKeyBytes(const std::string& type) {
  TTypeParts t = PartsOf(type);
  const int n = t.args.empty() ? -1 : StrToIntDef(t.args.substr(0, t.args.find(',')), -1);
  if (t.args == "max" || t.base == "text" || t.base == "ntext" || t.base == "image" || t.base == "xml") return -1;
  if (IsNText(t.base)) return 2 * std::max(n, 1);
  if (t.base == "varchar" || t.base == "char" || IsBytes(t.base)) return std::max(n, 1);
  if (t.base == "decimal" || t.base == "numeric") {
    int precision = n > 0 ? n : 18;
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
  }
  if (t.base == "datetime2") return n >= 0 && n < 3 ? 6 : n >= 0 && n < 5 ? 7 : 8;
  if (t.base == "time") return n >= 0 && n < 3 ? 3 : n >= 0 && n < 5 ? 4 : 5;
  if (t.base == "float") return n > 0 && n <= 24 ? 4 : 8;
  static const std::map<std::string, int64_t> fixed = {
      {"bigint", 8},   {"int", 4},       {"smallint", 2},   {"tinyint", 1},       {"bit", 1},
      {"real", 4},     {"money", 8},     {"smallmoney", 4}, {"date", 3},          {"datetime", 8},
      {"smalldatetime", 4}, {"datetimeoffset", 10}, {"uniqueidentifier", 16}, {"timestamp", 8}, {"rowversion", 8},
      {"sql_variant", 8016}};
  auto it = fixed.find(t.base);
  return it != fixed.end() ? it->second : 8;
}

void FitKeysForSqlServer(TTableInfo& info, const TColumnProfiles* values, int version,
                         std::vector<std::string>& notices) {
  const std::string table = (info.SchemaName.empty() ? "" : info.SchemaName + ".") + info.TableName;
  TKeyFitter fitter(info, values);
  auto apply = [&](const std::map<std::string, std::string>& types) {
    for (const auto& [column, type] : types) info.FieldTypes.Set(column, type);
  };

  TKey primary;
  primary.primary = true;
  for (const auto& column : info.FieldNames) {
    if (TextToBool(info.PrimaryKeys.Value(column))) primary.columns.push_back(column);
  }
  if (!primary.columns.empty()) {
    std::map<std::string, std::string> types;
    std::string reason = fitter.Fit(primary, kClusteredKeyBytes, types);
    if (reason.empty()) {
      apply(types);
    } else {
      for (const auto& column : primary.columns) info.PrimaryKeys.Set(column, "0");
      notices.push_back("The table " + table + " is created without its primary key (" + ColumnList(primary.columns) +
                        "): " + reason + ".");
    }
  }

  const int64_t indexLimit = version >= 13 ? kNonClusteredKeyBytes : kClusteredKeyBytes;
  const auto indexes = info.IndexColumns.Entries();
  for (const auto& [name, columnList] : indexes) {
    TKey key{name, false, SplitString(columnList, ",")};
    // An index holding a key column is not created (the key covers it).
    bool onKey = false;
    for (const auto& column : key.columns) onKey = onKey || TextToBool(info.PrimaryKeys.Value(column));
    if (onKey) continue;
    std::map<std::string, std::string> types;
    std::string reason = fitter.Fit(key, indexLimit, types);
    if (reason.empty()) {
      apply(types);
      continue;
    }
    RemoveEntry(info.IndexColumns, name);
    RemoveEntry(info.IndexKinds, name);
    notices.push_back("The table " + table + " is created without the index " + name + " (" + ColumnList(key.columns) +
                      "): " + reason + ".");
  }
}

}  // namespace quarrow
