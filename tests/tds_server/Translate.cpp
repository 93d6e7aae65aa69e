// Turning T-SQL queries and expressions into SQLite SQL.
#include <cctype>

#include "Collation.h"
#include "Convert.h"
#include "Utf.h"
#include "Session.h"

namespace tds {

namespace {

std::string Backtick(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

std::string LowerText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsClauseKeyword(const Token& t) {
  static const char* kWords[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "ON",
                                 "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "OUTER", "OPTION", "FOR",
                                 "SET", "VALUES", "SELECT", "FROM", "INTO", "OFFSET", "FETCH", "WITH", "AS"};
  for (const char* w : kWords) {
    if (t.Is(w)) return true;
  }
  return false;
}

// A text literal with the collation of its type. SQLite's SQL text cannot hold a NUL, so a text
// with one is written as the bytes it is made of.
std::string TextLiteral(const std::string& text, bool unicode) {
  std::string literal;
  if (text.find('\0') == std::string::npos) {
    literal = SqliteLiteral(text);
  } else {
    static const char kHex[] = "0123456789ABCDEF";
    literal = "CAST(X'";
    for (unsigned char c : text) literal += {kHex[c >> 4], kHex[c & 15]};
    literal += "' AS TEXT)";
  }
  return literal + " COLLATE " + (unicode ? kUnicodeCollation : kAnsiCollation);
}

// A conversion to a character type gives text of the collation.
std::string CollationOfConverted(const std::string& sqliteDeclaration) {
  const std::optional<SqlType> type = FromSqliteDeclaration(sqliteDeclaration);
  if (!type || !IsStringType(type->id)) return "";
  return std::string(" COLLATE ") + (IsNCharType(type->id) ? kUnicodeCollation : kAnsiCollation);
}

// Functions whose text results compare, group and sort by the collation, as their arguments do.
bool GivesCollatedText(const std::string& function) {
  static const char* kNames[] = {"left", "right", "substring", "upper", "lower", "ltrim", "rtrim", "replace", "nchar", "char"};
  for (const char* name : kNames) {
    if (function == name) return true;
  }
  return false;
}

}  // namespace

std::optional<TableInfo> Session::FindTable(const ObjectName& name) {
  if (!name.db.empty() && server_.CanonicalDatabaseName(name.db) != state_.currentDb && name.name[0] != '#') {
    return std::nullopt;
  }
  std::string key = LowerText(name.SchemaOrDefault()) + "." + LowerText(name.name);
  int64_t version = SchemaVersion();
  auto cached = tableCache_.find(key);
  if (cached != tableCache_.end() && cached->second.first == version) return cached->second.second;
  Catalog catalog = CatalogFor(name.name);
  auto table = catalog.FindTable(name.name[0] == '#' ? "dbo" : name.SchemaOrDefault(), name.name);
  if (table) tableCache_[key] = {version, *table};
  return table;
}

TableInfo Session::ResolveTable(const ObjectName& name, int missingError) {
  auto table = FindTable(name);
  if (table) return *table;
  if (missingError == 208) Raise(InvalidObject(name.display));
  Raise(BatchError(missingError, "Cannot find the object \"" + name.display +
                                     "\" because it does not exist or you do not have permissions."));
}

std::optional<int64_t> Session::ObjectIdOf(const std::string& text) {
  std::vector<Token> saved = toks_;
  try {
    toks_ = Tokenize(text);
    size_t i = 0;
    ObjectName name = ParseObjectName(i);
    toks_ = saved;
    Catalog catalog = CatalogFor(name.name);
    return catalog.ObjectId(name.name[0] == '#' ? "dbo" : name.SchemaOrDefault(), name.name);
  } catch (const SqlException&) {
    toks_ = saved;
    return std::nullopt;
  }
}

std::optional<std::string> Session::ObjectNameOf(int64_t id) {
  Catalog catalog(db_, id < 0);
  auto table = catalog.FindTableById(id);
  if (!table) return std::nullopt;
  return table->name;
}

namespace {

// Types whose explicit conversion leaves a value that converting to the same type again keeps
// as it is (texts and bytes are left to the column's own rules).
bool ConvertsOnceForAll(const SqlType& type) {
  return IsIntegerType(type.id) || type.id == TypeId::Bit || IsExactNumeric(type.id) || type.id == TypeId::Float ||
         type.id == TypeId::Real || IsTemporal(type.id);
}

bool SameType(const SqlType& a, const SqlType& b) {
  return a.id == b.id && a.length == b.length && a.precision == b.precision && a.scale == b.scale;
}

}  // namespace

bool Session::ConvertsExplicitlyTo(size_t begin, size_t end, const SqlType& type) const {
  if (!ConvertsOnceForAll(type)) return false;
  if (end < begin + 4 || toks_[begin].kind != Token::Name || toks_[begin].quoted || !toks_[begin + 1].IsPunct("(")) {
    return false;
  }
  const bool convert = toks_[begin].Is("CONVERT");
  if (!convert && !toks_[begin].Is("CAST")) return false;
  const size_t close = SkipToMatchingParen(begin + 1);
  if (close != end - 1) return false;
  size_t j = begin + 2;
  if (!convert) {
    while (j < close && !toks_[j].Is("AS")) j = toks_[j].IsPunct("(") ? SkipToMatchingParen(j) + 1 : j + 1;
    if (j >= close) return false;
    ++j;
  }
  try {
    const std::optional<SqlType> converted = FromSqliteDeclaration(TypeTextAt(j, close));
    return converted && SameType(*converted, type);
  } catch (const SqlException&) {
    return false;  // the statement's translation reports it
  }
}

std::vector<bool> Session::ItemsConvertedTo(size_t selectToken, size_t end, const std::vector<const SqlType*>& types) const {
  std::vector<bool> converted(types.size(), false);
  size_t i = selectToken + 1;
  if (toks_[i].Is("DISTINCT") || toks_[i].Is("TOP") || toks_[i].Is("ALL")) return converted;
  // Rows of a second SELECT in a UNION, EXCEPT or INTERSECT come from other expressions.
  for (size_t t = i; t < end; t = toks_[t].IsPunct("(") ? SkipToMatchingParen(t) + 1 : t + 1) {
    if (toks_[t].Is("UNION") || toks_[t].Is("EXCEPT") || toks_[t].Is("INTERSECT")) return converted;
  }
  size_t k = 0;
  while (i < end && k < types.size()) {
    size_t itemEnd = i;
    while (itemEnd < end && !toks_[itemEnd].IsPunct(",") && !IsClauseKeyword(toks_[itemEnd])) {
      itemEnd = toks_[itemEnd].IsPunct("(") ? SkipToMatchingParen(itemEnd) + 1 : itemEnd + 1;
    }
    converted[k] = ConvertsExplicitlyTo(i, itemEnd, *types[k]);
    ++k;
    if (itemEnd >= end || !toks_[itemEnd].IsPunct(",")) break;
    i = itemEnd + 1;
  }
  // A list that does not match the columns one to one is left to the usual conversions.
  if (k != types.size()) converted.assign(types.size(), false);
  return converted;
}

void Session::RefreshDatabaseList() {
  // database_id as DB_ID answers it.
  Exec(db_, "CREATE TEMP TABLE IF NOT EXISTS `sys.databases`(name nvarchar(128), database_id int, dbid smallint, "
            "crdate datetime, create_date datetime, state tinyint, state_desc nvarchar(60), collation_name nvarchar(128))");
  Exec(db_, "DELETE FROM temp.`sys.databases`");
  for (const auto& [db, id] : server_.Databases()) {
    Exec(db_, "INSERT INTO temp.`sys.databases` VALUES (" + SqliteLiteral(db) + ", " + std::to_string(id) + ", " +
                  std::to_string(id) + ", '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000', 0, 'ONLINE', "
                  "'SQL_Latin1_General_CP1_CI_AS')");
  }
}

// SQL Server keeps rows of a derived table or subquery unordered: an ORDER BY there needs TOP or
// OFFSET to mean anything, and is refused otherwise (1033), however SQLite would take it.
void Session::CheckNestedOrderBy(size_t begin, size_t end) const {
  if (begin >= end || !toks_[begin].Is("SELECT")) return;
  size_t i = begin + 1;
  if (i < end && (toks_[i].Is("DISTINCT") || toks_[i].Is("ALL"))) ++i;
  if (i < end && toks_[i].Is("TOP")) return;
  bool ordered = false;
  for (i = begin; i < end; ++i) {
    if (toks_[i].IsPunct("(")) {
      i = SkipToMatchingParen(i);
      continue;
    }
    if (toks_[i].Is("ORDER") && i + 1 < end && toks_[i + 1].Is("BY")) ordered = true;
    if (toks_[i].Is("OFFSET") || toks_[i].Is("FOR")) return;
  }
  if (ordered) {
    Raise(BatchError(1033,
                     "The ORDER BY clause is invalid in views, inline functions, derived tables, subqueries, and "
                     "common table expressions, unless TOP, OFFSET or FOR XML is also specified.",
                     15));
  }
}

std::string Session::TranslateTableRef(size_t& i, size_t end) {
  if (toks_[i].IsPunct("(")) {
    size_t close = SkipToMatchingParen(i);
    CheckNestedOrderBy(i + 1, close);
    std::string sub = "(" + Translate(i + 1, close) + ")";
    i = close + 1;
    if (i < end && toks_[i].Is("AS")) ++i;
    if (i < end && toks_[i].kind == Token::Name && !IsClauseKeyword(toks_[i])) sub += " AS " + Backtick(toks_[i++].text);
    return sub;
  }
  ObjectName name = ParseObjectName(i);
  std::string schemaLower = LowerText(name.schema);
  std::string ref;
  if (schemaLower == "sys" || schemaLower == "information_schema") {
    std::string view = (schemaLower == "sys" ? "sys." + LowerText(name.name) : "INFORMATION_SCHEMA." + [&] {
      std::string upper = name.name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }());
    if (schemaLower == "sys" && (LowerText(name.name) == "databases" || LowerText(name.name) == "sysdatabases")) {
      view = "sys.databases";
    }
    if (view == "sys.databases") {
      RefreshDatabaseList();
    } else {
      Stmt probe = Prepare(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND name = ?1");
      Bind(probe.get(), 1, Value::MakeText(view));
      sqlite3_step(probe.get());
      if (sqlite3_column_int(probe.get(), 0) == 0) Raise(InvalidObject(name.display));
    }
    ref = Backtick(view);
  } else if (LowerText(name.name) == "sysdatabases" && (schemaLower == "dbo" || schemaLower.empty())) {
    RefreshDatabaseList();
    ref = "(SELECT name, dbid, crdate, NULL AS filename FROM temp.`sys.databases`)";
  } else {
    TableInfo table = ResolveTable(name);
    ref = StorageRef(table);
  }
  // Hints and alias.
  std::string alias = name.name;
  if (i < end && toks_[i].Is("AS")) {
    ++i;
    alias = toks_[i++].text;
  } else if (i < end && toks_[i].kind == Token::Name && !IsClauseKeyword(toks_[i]) && !toks_[i].Is("WITH") &&
             !toks_[i].Is("TABLESAMPLE")) {
    alias = toks_[i++].text;
  }
  if (i < end && toks_[i].Is("WITH") && toks_[i + 1].IsPunct("(")) i = SkipToMatchingParen(i + 1) + 1;
  return ref + " AS " + Backtick(alias);
}

std::string Session::TranslateFunction(size_t& i, size_t end) {
  std::string name = LowerText(toks_[i].text);
  size_t open = i + 1;
  size_t close = SkipToMatchingParen(open);
  if (close >= end) Raise(SyntaxError(toks_[open].text));
  auto args = [&]() { return Translate(open + 1, close); };
  std::string out;
  if (name == "convert" || name == "try_convert") {
    size_t j = open + 1;
    std::string typeDecl = TypeTextAt(j, close);
    if (!toks_[j].IsPunct(",")) Raise(SyntaxError(toks_[j].text));
    size_t exprStart = j + 1;
    size_t exprEnd = exprStart;
    while (exprEnd < close) {
      if (toks_[exprEnd].IsPunct("(")) {
        exprEnd = SkipToMatchingParen(exprEnd) + 1;
        continue;
      }
      if (toks_[exprEnd].IsPunct(",")) break;
      ++exprEnd;
    }
    out = "tds_convert(" + SqliteLiteral(typeDecl) + ", " + Translate(exprStart, exprEnd);
    if (exprEnd < close) out += ", " + Translate(exprEnd + 1, close);
    out += ")" + CollationOfConverted(typeDecl);
  } else if (name == "cast" || name == "try_cast") {
    size_t as = open + 1;
    while (as < close && !toks_[as].Is("AS")) {
      if (toks_[as].IsPunct("(")) {
        as = SkipToMatchingParen(as) + 1;
        continue;
      }
      ++as;
    }
    if (as >= close) Raise(SyntaxError(toks_[close].text));
    size_t j = as + 1;
    std::string typeDecl = TypeTextAt(j, close);
    out = "tds_convert(" + SqliteLiteral(typeDecl) + ", " + Translate(open + 1, as) + ")" + CollationOfConverted(typeDecl);
  } else if (name == "datepart" || name == "datename") {
    std::string part = LowerText(toks_[open + 1].text);
    out = "tds_datepart(" + SqliteLiteral(part) + ", " + Translate(open + 3, close) + ")";
  } else if (name == "datalength") {
    // What counts as a byte depends on the argument's type: its text tells it where a value cannot.
    const std::optional<SqlType> type = StaticType(open + 1, close);
    const bool fixedSize = type && !IsStringType(type->id) && !IsBinaryType(type->id) && type->id != TypeId::SqlVariant;
    out = "tds_datalength(" + args() + ", '" + (type && IsCharType(type->id) ? "A" : "N") + "', " +
          std::to_string(fixedSize ? MaxLengthBytes(*type) : 0) + ")";
  } else if (name == "year" || name == "month" || name == "day") {
    out = "tds_datepart(" + SqliteLiteral(name) + ", " + args() + ")";
  } else {
    static const std::pair<const char*, const char*> kMap[] = {
        {"getdate", "tds_getdate"}, {"sysdatetime", "tds_getdate"}, {"current_timestamp", "tds_getdate"},
        {"getutcdate", "tds_getutcdate"}, {"sysutcdatetime", "tds_getutcdate"}, {"isnull", "ifnull"},
        {"len", "tds_len"}, {"left", "tds_left"}, {"right", "tds_right"}, {"nchar", "tds_nchar"}, {"char", "tds_char"},
        {"substring", "tds_substring"}, {"charindex", "tds_charindex"}, {"object_id", "tds_object_id"},
        {"db_id", "tds_db_id"}, {"serverproperty", "tds_serverproperty"}, {"avg", "tds_avg"},
        {"object_name", "tds_object_name"}, {"columnproperty", "tds_columnproperty"},
        {"scope_identity", "tds_scope_identity"}, {"newid", "tds_newid"}, {"db_name", "tds_db_name"},
        {"floor", "tds_floor"}, {"ceiling", "tds_ceiling"}, {"count_big", "count"}, {"ltrim", "ltrim"},
        {"rtrim", "rtrim"}, {"upper", "upper"}, {"lower", "lower"}, {"replace", "tds_replace"}, {"abs", "abs"},
        {"round", "round"}, {"coalesce", "coalesce"}, {"nullif", "nullif"}, {"count", "count"}, {"sum", "tds_sum"},
        {"min", "min"}, {"max", "max"}, {"iif", "iif"}, {"exists", "EXISTS"}};
    const char* mapped = nullptr;
    for (const auto& [from, to] : kMap) {
      if (name == from) mapped = to;
    }
    if (mapped == nullptr) {
      Raise(BatchError(195, "'" + toks_[i].text + "' is not a recognized built-in function name.", 15));
    }
    out = std::string(mapped) + "(" + args() + ")";
    if (GivesCollatedText(name)) out += std::string(" COLLATE ") + (name == "char" ? kAnsiCollation : kUnicodeCollation);
  }
  i = close + 1;
  return out;
}

std::string Session::Translate(size_t begin, size_t end) {
  std::string out;
  std::string limit;
  size_t i = begin;
  bool expectTable = false;
  bool inFrom = false;
  auto emit = [&](const std::string& piece) {
    if (!out.empty() && out.back() != '(' && piece != ")" && piece != "," && piece != "." && out.back() != '.') out += ' ';
    out += piece;
  };
  // The tables of the SELECT being translated, for the types of the expressions in it.
  std::optional<ScopeGuard> scope;
  if (i < end && toks_[i].Is("SELECT")) scope.emplace(*this, ScopeOfSelect(i, end));
  if (i < end && toks_[i].Is("SELECT")) {
    emit("SELECT");
    ++i;
    if (toks_[i].Is("DISTINCT") || toks_[i].Is("ALL")) emit(toks_[i++].text);
    if (toks_[i].Is("TOP")) {
      ++i;
      if (toks_[i].IsPunct("(")) {
        size_t close = SkipToMatchingParen(i);
        limit = Translate(i + 1, close);
        i = close + 1;
      } else {
        limit = toks_[i++].text;
      }
      if (toks_[i].Is("PERCENT")) Raise(BatchError(50000, "TOP PERCENT is not supported by the TDS test server."));
    }
  }
  while (i < end) {
    const Token& t = toks_[i];
    if (expectTable) {
      expectTable = false;
      emit(TranslateTableRef(i, end));
      continue;
    }
    if (t.IsPunct("(")) {
      size_t close = SkipToMatchingParen(i);
      CheckNestedOrderBy(i + 1, close);
      emit("(");
      out += Translate(i + 1, close);
      out += ")";
      i = close + 1;
      continue;
    }
    switch (t.kind) {
      case Token::String: {
        bool concat = (i + 1 < end && toks_[i + 1].IsPunct("+"));
        emit(TextLiteral(t.text, t.unicode));
        if (concat) {
          emit("||");
          ++i;
        }
        ++i;
        continue;
      }
      case Token::Number: emit(t.text); ++i; continue;
      case Token::Binary: emit("X'" + (t.text.size() % 2 ? "0" + t.text : t.text) + "'"); ++i; continue;
      case Token::Variable: {
        std::string lower = LowerText(t.text);
        if (lower == "@@version") {
          emit("tds_version()");
        } else if (lower == "@@trancount") {
          emit(std::to_string(state_.transaction.tranCount));
        } else if (lower == "@@rowcount") {
          emit(std::to_string(state_.rowCount));
        } else if (lower == "@@spid") {
          emit(std::to_string(spid_));
        } else if (lower == "@@identity") {
          emit(state_.scopeIdentity ? std::to_string(*state_.scopeIdentity) : "NULL");
        } else if (lower == "@@servername") {
          emit("'QUARROW-TDS'");
        } else if (lower == "@@language") {
          emit("'us_english'");
        } else if (lower == "@@error") {
          emit("0");
        } else if (lower.rfind("@@", 0) == 0) {
          Raise(BatchError(137, "Must declare the scalar variable \"" + t.text + "\"."));
        } else {
          // A text parameter compares by the collation of its type.
          const Param* param = nullptr;
          if (params_ != nullptr) {
            for (const auto& p : *params_) {
              if (sqlite3_stricmp(p.name.c_str(), t.text.c_str()) == 0) param = &p;
            }
          }
          const bool text = param != nullptr && (param->hasType ? IsStringType(param->type.id) : param->value.kind == Value::Text);
          const bool unicode = param != nullptr && (param->hasType ? IsNCharType(param->type.id) : param->value.unicode);
          emit(text ? lower + " COLLATE " + (unicode ? kUnicodeCollation : kAnsiCollation) : lower);
        }
        ++i;
        continue;
      }
      case Token::Punct: {
        if (t.text == "+" && (i + 1 < end && toks_[i + 1].kind == Token::String)) {
          emit("||");
        } else if (t.text == "!<") {
          emit(">=");
        } else if (t.text == "!>") {
          emit("<=");
        } else if (t.text == ";") {
          // statement terminator inside a range: drop
        } else {
          emit(t.text);
          if (t.text == "," && inFrom) expectTable = true;
        }
        ++i;
        continue;
      }
      case Token::Name: {
        if (!t.quoted && i + 1 < end && toks_[i + 1].IsPunct("(") && !t.Is("IN") && !t.Is("EXISTS") &&
            !t.Is("VALUES") && !t.Is("AS") && !t.Is("ON") && !t.Is("AND") && !t.Is("OR") && !t.Is("NOT") &&
            !t.Is("WHERE") && !t.Is("THEN") && !t.Is("ELSE") && !t.Is("WHEN") && !t.Is("SELECT") && !t.Is("FROM")) {
          emit(TranslateFunction(i, end));
          continue;
        }
        if (!t.quoted && t.Is("SELECT") && scope) {
          scopes_.back() = ScopeOfSelect(i, end);  // the next SELECT of a UNION, EXCEPT or INTERSECT
        }
        if (!t.quoted && (t.Is("FROM") || t.Is("JOIN"))) {
          emit(t.text);
          expectTable = true;
          inFrom = true;
          ++i;
          continue;
        }
        if (!t.quoted && (t.Is("WHERE") || t.Is("GROUP") || t.Is("ORDER") || t.Is("HAVING") || t.Is("UNION") || t.Is("ON"))) {
          inFrom = false;
        }
        if (!t.quoted && t.Is("CURRENT_TIMESTAMP")) {
          emit("tds_getdate()");
          ++i;
          continue;
        }
        if (!t.quoted && t.Is("COLLATE")) {
          emit(std::string("COLLATE ") + CollationFor(toks_[i + 1].text, true));
          i += 2;
          continue;
        }
        // A dotted chain: keep its last two parts (alias.column).
        std::vector<std::string> parts{t.text};
        std::vector<bool> quoted{t.quoted};
        size_t j = i + 1;
        while (j + 1 < end && toks_[j].IsPunct(".") && toks_[j + 1].kind == Token::Name) {
          parts.push_back(toks_[j + 1].text);
          quoted.push_back(toks_[j + 1].quoted);
          j += 2;
        }
        if (j < end && toks_[j].IsPunct(".") && j + 1 < end && toks_[j + 1].IsPunct("*")) {
          emit(Backtick(parts.back()) + ".*");
          i = j + 2;
          continue;
        }
        if (parts.size() == 1) {
          emit(t.quoted ? Backtick(t.text) : t.text);
        } else {
          size_t n = parts.size();
          emit(Backtick(parts[n - 2]) + "." + Backtick(parts[n - 1]));
        }
        i = j;
        continue;
      }
      default: ++i; continue;
    }
  }
  if (!limit.empty()) out += " LIMIT " + limit;
  return out;
}

}  // namespace tds
