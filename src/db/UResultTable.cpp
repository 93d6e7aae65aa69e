#include "db/UResultTable.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "db/UDBDictionary.h"
#include "db/UDBHelper.h"
#include "db/UTableInfo.h"
#include "db/UniConnection.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct TToken {
  enum class Kind { Word, Name, Mark } kind;  // Name: a quoted identifier
  std::string text;                            // words lower-cased, names unquoted
  int depth = 0;                               // parentheses around it
};

// Words, quoted names and single marks of a statement; literals and comments are left out.
std::vector<TToken> Tokens(const std::string& sql) {
  std::vector<TToken> tokens;
  int depth = 0;
  size_t i = 0;
  const size_t n = sql.size();
  auto quoted = [&](char close) {
    std::string text;
    ++i;
    while (i < n) {
      if (sql[i] == close) {
        if (i + 1 < n && sql[i + 1] == close) {
          text += close;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      text += sql[i++];
    }
    return text;
  };
  while (i < n) {
    const char c = sql[i];
    const auto u = static_cast<unsigned char>(c);
    if (std::isspace(u)) {
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '\'') {
      quoted('\'');
      tokens.push_back({TToken::Kind::Mark, "'", depth});
    } else if (c == '[') {
      tokens.push_back({TToken::Kind::Name, quoted(']'), depth});
    } else if (c == '"' || c == '`') {
      tokens.push_back({TToken::Kind::Name, quoted(c), depth});
    } else if (std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || u >= 0x80) {
      const size_t start = i;
      while (i < n) {
        const auto v = static_cast<unsigned char>(sql[i]);
        if (!(std::isalnum(v) || sql[i] == '_' || sql[i] == '@' || sql[i] == '#' || sql[i] == '$' || v >= 0x80)) break;
        ++i;
      }
      tokens.push_back({TToken::Kind::Word, sql.substr(start, i - start), depth});
    } else {
      if (c == ')') --depth;
      tokens.push_back({TToken::Kind::Mark, std::string(1, c), depth});
      if (c == '(') ++depth;
      ++i;
    }
  }
  return tokens;
}

bool IsWord(const TToken& token, std::string_view word) {
  return token.kind == TToken::Kind::Word && SameText(token.text, word);
}

bool IsIdentifier(const TToken& token) { return token.kind != TToken::Kind::Mark; }

// What may follow the table (and its alias) in a plain select of one table.
bool EndsTablePart(const TToken& token) {
  for (const char* word : {"where", "order", "limit", "option"}) {
    if (IsWord(token, word)) return true;
  }
  return token.kind == TToken::Kind::Mark && token.text == ";";
}

// Words that make a result more than one table's rows.
bool JoinsOrGroups(const TToken& token) {
  for (const char* word : {"join", "union", "group", "having", "except", "intersect", "pivot", "unpivot", "into",
                           "for", "apply", "from", "distinct"}) {
    if (IsWord(token, word)) return true;
  }
  return false;
}

}  // namespace

std::optional<TSelectSource> SingleTableSource(const std::string& sql) {
  const std::vector<TToken> tokens = Tokens(sql);
  if (tokens.empty() || !IsWord(tokens[0], "select")) return std::nullopt;
  size_t from = 0;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i].depth != 0) continue;
    if (IsWord(tokens[i], "from")) {
      from = i;
      break;
    }
    if (JoinsOrGroups(tokens[i])) return std::nullopt;
  }
  if (from == 0) return std::nullopt;
  // schema.table or table
  size_t i = from + 1;
  std::vector<std::string> parts;
  while (i < tokens.size() && IsIdentifier(tokens[i])) {
    parts.push_back(tokens[i++].text);
    if (i < tokens.size() && tokens[i].kind == TToken::Kind::Mark && tokens[i].text == ".") {
      ++i;
      continue;
    }
    break;
  }
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  if (i < tokens.size() && IsWord(tokens[i], "as")) ++i;
  if (i < tokens.size() && IsIdentifier(tokens[i]) && !EndsTablePart(tokens[i])) ++i;  // alias
  if (i < tokens.size() && !EndsTablePart(tokens[i])) return std::nullopt;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].depth == 0 && JoinsOrGroups(tokens[i])) return std::nullopt;
    if (tokens[i].depth == 0 && tokens[i].text == ";" && i + 1 < tokens.size()) return std::nullopt;
  }
  TSelectSource source;
  source.Table = parts.back();
  if (parts.size() == 2) source.Schema = parts.front();
  return source;
}

bool TResultTable::ColumnWritable(int column) const {
  return Writable() && column >= 0 && static_cast<size_t>(column) < ColumnNames.size() &&
         !ColumnNames[static_cast<size_t>(column)].empty();
}

TResultTable ReadResultTable(TDBDictionary& dictionary, const std::string& sql) {
  TResultTable result;
  const std::optional<TSelectSource> source = SingleTableSource(sql);
  if (!source) {
    result.Reason = "Read only: the rows are not those of one table";
    return result;
  }
  const std::string schema = source->Schema.empty() ? dictionary.GetDefaultSchema() : source->Schema;
  result.QualifiedName = dictionary.QualifiedName(source->Schema, source->Table);
  const std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(schema, source->Table);
  if (!info || info->FieldNames.empty()) {
    result.Reason = "Read only: " + source->Table + " is not a table";
    return result;
  }
  result.TableColumns = info->FieldNames;
  // SQLite numbers the key's columns; SQL Server marks them "-1" (already in key order).
  std::vector<std::pair<int64_t, std::string>> keys;
  for (const auto& [name, value] : info->PrimaryKeys.Entries()) {
    if (value.empty() || value == "0") continue;
    const int64_t place = StrToInt64Def(value, -1);
    keys.emplace_back(place < 0 ? static_cast<int64_t>(keys.size()) : place, name);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& key : keys) result.KeyNames.push_back(key.second);
  if (result.KeyNames.empty()) result.Reason = "Read only: " + source->Table + " has no primary key";
  return result;
}

void MatchResultColumns(TResultTable& table, const std::vector<TFieldInfo>& fields) {
  table.ColumnNames.assign(fields.size(), std::string());
  table.KeyColumns.clear();
  if (!table.Writable()) return;
  for (size_t i = 0; i < fields.size(); ++i) {
    for (const std::string& column : table.TableColumns) {
      if (SameText(column, fields[i].name)) {
        table.ColumnNames[i] = column;
        break;
      }
    }
  }
  for (const std::string& key : table.KeyNames) {
    auto found = std::find_if(table.ColumnNames.begin(), table.ColumnNames.end(),
                              [&](const std::string& name) { return SameText(name, key); });
    if (found == table.ColumnNames.end()) {
      table.Reason = "Read only: the key column " + key + " is not in the result";
      table.KeyColumns.clear();
      return;
    }
    table.KeyColumns.push_back(static_cast<int>(found - table.ColumnNames.begin()));
  }
}

std::string RowUpdateSql(const TResultTable& table, const TDBHelper& helper, const std::vector<TCellChange>& changes) {
  std::string sql = "update " + table.QualifiedName + " set ";
  for (size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += helper.QuoteName(table.ColumnNames.at(static_cast<size_t>(changes[i].Column))) + " = :v" + std::to_string(i);
  }
  sql += " where ";
  for (size_t i = 0; i < table.KeyColumns.size(); ++i) {
    if (i > 0) sql += " and ";
    sql += helper.QuoteName(table.ColumnNames.at(static_cast<size_t>(table.KeyColumns[i]))) + " = :k" + std::to_string(i);
  }
  return sql;
}

void ApplyRowUpdate(TUniConnection& connection, const TResultTable& table, const TDBHelper& helper,
                    const std::vector<TParamValue>& keyValues, const std::vector<TCellChange>& changes) {
  if (!table.Writable()) throw std::runtime_error(table.Reason);
  if (changes.empty()) return;
  if (keyValues.size() != table.KeyColumns.size()) throw std::logic_error("ApplyRowUpdate: one value per key column");
  std::vector<TParam> params;
  params.reserve(changes.size() + keyValues.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    params.push_back({"v" + std::to_string(i), changes[i].IsNull ? TParamValue::Null() : TParamValue::Text(changes[i].Text)});
  }
  for (size_t i = 0; i < keyValues.size(); ++i) params.push_back({"k" + std::to_string(i), keyValues[i]});
  ProviderSession& session = connection.Session();
  auto cursor = session.Execute(RowUpdateSql(table, helper, changes), params);
  if (cursor) {
    while (cursor->Next()) {
    }
  }
  if (session.StatementRowsAffected() <= 0) {
    throw std::runtime_error("No row of " + table.QualifiedName +
                             " has this key any more: it was changed or deleted since it was read.");
  }
}

}  // namespace quarrow
