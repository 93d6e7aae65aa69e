// Running translated queries and expressions: parameters bound, values read, and result sets
// described in the types SQL Server gives their columns.
#include "Convert.h"
#include "Session.h"
#include "Utf.h"

namespace tds {

Stmt Session::PrepareTranslated(const std::string& sql, const std::string& nearToken) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  Stmt stmt(raw);
  if (rc != SQLITE_OK) Raise(MapSqliteError(rc, sqlite3_errmsg(db_), nearToken));
  return stmt;
}

void Session::BindParams(sqlite3_stmt* stmt) {
  int count = sqlite3_bind_parameter_count(stmt);
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt, index);
    if (name == nullptr) continue;
    const Param* found = nullptr;
    if (params_ != nullptr) {
      for (const auto& p : *params_) {
        if (sqlite3_stricmp(p.name.c_str(), name) == 0) found = &p;
      }
    }
    if (found == nullptr) Raise(BatchError(137, "Must declare the scalar variable \"" + std::string(name) + "\"."));
    Bind(stmt, index, found->value);
  }
}

Value Session::EvaluateScalar(size_t begin, size_t end) {
  if (end == begin + 1) {
    // Plain literals and parameters need no trip through SQLite.
    const Token& t = toks_[begin];
    if (t.kind == Token::String) return Value::MakeText(t.text, t.unicode);
    if (t.kind == Token::Number && t.text.find_first_of(".eE") == std::string::npos && t.text.size() < 10) {
      return Value::MakeInt(std::stoll(t.text));
    }
    if (t.Is("NULL")) return Value::MakeNull();
    if (t.kind == Token::Variable && t.text.rfind("@@", 0) != 0 && params_ != nullptr) {
      for (const auto& p : *params_) {
        if (sqlite3_stricmp(p.name.c_str(), t.text.c_str()) == 0) return p.value;
      }
      Raise(BatchError(137, "Must declare the scalar variable \"" + t.text + "\"."));
    }
  }
  Stmt stmt = PrepareTranslated("SELECT " + Translate(begin, end), toks_[begin].text);
  BindParams(stmt.get());
  if (!StepOrRaise(stmt.get(), toks_[begin].text)) {
    Raise(MapSqliteError(SQLITE_DONE, sqlite3_errmsg(db_), toks_[begin].text));
  }
  Value v = ColumnValue(stmt.get(), 0);
  if (v.kind == Value::Text) {
    // A literal keeps its varchar/nvarchar nature.
    v.unicode = !(toks_[begin].kind == Token::String && !toks_[begin].unicode);
  }
  if (v.kind == Value::Real && toks_[begin].kind == Token::Number && toks_[begin].text.find_first_of("eE") == std::string::npos) {
    // A decimal literal such as 12.50 is exact in T-SQL.
    v = Value::MakeText(sqlite3_column_type(stmt.get(), 0) == SQLITE_FLOAT ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0))) : v.s, false);
    if (end == begin + 1) v.s = toks_[begin].text;
    v.typed = true;
  }
  return v;
}

namespace {

// A string or binary type long enough for every value of the column: a type told from an
// expression's text can be shorter than what a function made of its argument.
SqlType LongEnough(SqlType type, const std::vector<std::vector<Value>>& rows, size_t c) {
  if (type.IsMax() || !(IsStringType(type.id) || IsBinaryType(type.id))) return type;
  const bool unicode = IsNCharType(type.id);
  size_t longest = static_cast<size_t>(type.length);
  for (const auto& row : rows) {
    const Value& v = row[c];
    if (v.kind == Value::Text) {
      longest = std::max(longest, unicode ? Utf16Length(v.s) : CodePointCount(v.s));
    } else if (v.kind == Value::Blob) {
      longest = std::max(longest, v.s.size());
    } else if (!v.IsNull()) {
      longest = std::max<size_t>(longest, 48);  // room for a number's text
    }
  }
  if (longest == static_cast<size_t>(type.length)) return type;
  type.id = IsBinaryType(type.id) ? TypeId::VarBinary : unicode ? TypeId::NVarChar : TypeId::VarChar;
  type.length = longest > static_cast<size_t>(unicode ? 4000 : 8000) ? -1 : static_cast<int>(longest);
  return type;
}

}  // namespace

std::vector<OutColumn> Session::DescribeColumns(sqlite3_stmt* stmt, const std::vector<std::vector<Value>>& rows,
                                                const std::vector<std::optional<SqlType>>& itemTypes,
                                                std::vector<bool>* converted) {
  int count = sqlite3_column_count(stmt);
  std::vector<OutColumn> columns(static_cast<size_t>(count));
  if (converted != nullptr) converted->assign(static_cast<size_t>(count), false);
  for (int c = 0; c < count; ++c) {
    OutColumn& col = columns[static_cast<size_t>(c)];
    const char* name = sqlite3_column_name(stmt, c);
    const char* origin = sqlite3_column_origin_name(stmt, c);
    const char* table = sqlite3_column_table_name(stmt, c);
    const char* decl = sqlite3_column_decltype(stmt, c);
    col.name = name ? name : "";
    if (origin == nullptr && col.name.find_first_of("( +-*/'") != std::string::npos) col.name.clear();
    std::optional<SqlType> type = decl ? FromSqliteDeclaration(decl) : std::nullopt;
    if (table != nullptr && table[0] == 'o' && origin != nullptr) {
      int64_t objectId = std::atoll(table + 1);
      for (bool temp : {false, true}) {
        Catalog catalog(db_, temp);
        if (auto info = catalog.FindTableById(temp ? -objectId : objectId)) {
          int index = info->FindColumn(origin);
          if (index >= 0) {
            const ColumnDef& def = info->columns[static_cast<size_t>(index)];
            col.nullable = def.nullable;
            col.identity = def.identity;
            col.updatable = !def.identity;
            col.tableName = info->name;
            type = def.type;
          }
          break;
        }
      }
    }
    if (!type && static_cast<size_t>(c) < itemTypes.size() && itemTypes[static_cast<size_t>(c)]) {
      // An expression whose type its text tells: its values are converted to that type.
      type = LongEnough(*itemTypes[static_cast<size_t>(c)], rows, static_cast<size_t>(c));
      if (converted != nullptr && type->id != TypeId::SqlVariant) (*converted)[static_cast<size_t>(c)] = true;
    }
    if (!type) {
      // An expression: its type follows the values it produced.
      SqlType inferred{TypeId::Int};
      bool any = false;
      size_t longest = 1;
      for (const auto& row : rows) {
        const Value& v = row[static_cast<size_t>(c)];
        if (v.kind == Value::Null) continue;
        if (v.kind == Value::Int) {
          if (!any || inferred.id == TypeId::Int || inferred.id == TypeId::BigInt) {
            inferred.id = (v.i < INT32_MIN || v.i > INT32_MAX || inferred.id == TypeId::BigInt) ? TypeId::BigInt : TypeId::Int;
          }
        } else if (v.kind == Value::Real) {
          inferred = SqlType{TypeId::Float, 0, 53, 0};
        } else if (v.kind == Value::Text) {
          inferred.id = TypeId::NVarChar;
          longest = std::max(longest, v.s.size());
        } else {
          inferred.id = TypeId::VarBinary;
          longest = std::max(longest, v.s.size());
        }
        any = true;
      }
      if (inferred.id == TypeId::NVarChar || inferred.id == TypeId::VarBinary) {
        int limit = inferred.id == TypeId::NVarChar ? 4000 : 8000;
        inferred.length = longest > static_cast<size_t>(limit) ? -1 : limit;
      }
      type = inferred;
    }
    col.type = *type;
  }
  return columns;
}

namespace {

// Stored values of typed columns are canonical texts; mark them so conversions treat them as values.
void MarkTyped(const std::vector<OutColumn>& columns, std::vector<Value>& row) {
  for (size_t c = 0; c < columns.size(); ++c) {
    TypeId id = columns[c].type.id;
    if (row[c].kind == Value::Text && (IsTemporal(id) || IsExactNumeric(id) || id == TypeId::UniqueIdentifier)) {
      row[c].typed = true;
    }
    if (row[c].kind == Value::Text && IsCharType(id)) row[c].unicode = false;
  }
}

// Values of expression columns in their column's type (texts and bytes already are).
void ConvertToColumnTypes(const std::vector<OutColumn>& columns, const std::vector<bool>& converted,
                          std::vector<Value>& row) {
  for (size_t c = 0; c < converted.size(); ++c) {
    Value& v = row[c];
    const TypeId id = columns[c].type.id;
    if (!converted[c] || v.IsNull() || (IsStringType(id) && v.kind == Value::Text) ||
        (IsBinaryType(id) && v.kind == Value::Blob)) {
      continue;
    }
    v = ConvertExplicit(v, columns[c].type);
  }
}

}  // namespace

void Session::RunQuery(sqlite3_stmt* stmt, bool emitDone, const std::vector<std::optional<SqlType>>& itemTypes) {
  int count = sqlite3_column_count(stmt);
  bool allDeclared = true;
  for (int c = 0; c < count; ++c) allDeclared = allDeclared && sqlite3_column_decltype(stmt, c) != nullptr;
  std::vector<std::vector<Value>> buffered;
  std::vector<OutColumn> columns;
  uint64_t rows = 0;
  if (state_.options.fmtOnly) {
    columns = DescribeColumns(stmt, buffered, itemTypes);
    sink_->Columns(columns);
    if (emitDone) sink_->Done(kDoneMore | state_.CountBit(), 0xC1, 0);
    return;
  }
  if (!allDeclared) {
    while (StepOrRaise(stmt, "SELECT")) {
      std::vector<Value> row(static_cast<size_t>(count));
      for (int c = 0; c < count; ++c) row[static_cast<size_t>(c)] = ColumnValue(stmt, c);
      buffered.push_back(std::move(row));
    }
    std::vector<bool> converted;
    columns = DescribeColumns(stmt, buffered, itemTypes, &converted);
    for (auto& row : buffered) {
      MarkTyped(columns, row);
      ConvertToColumnTypes(columns, converted, row);  // before the columns go: a value may not fit its type
    }
    sink_->Columns(columns);
    for (const auto& row : buffered) {
      sink_->Row(row);
      ++rows;
    }
  } else {
    columns = DescribeColumns(stmt, buffered);
    sink_->Columns(columns);
    std::vector<Value> row(static_cast<size_t>(count));
    while (StepOrRaise(stmt, "SELECT")) {
      for (int c = 0; c < count; ++c) row[static_cast<size_t>(c)] = ColumnValue(stmt, c);
      MarkTyped(columns, row);
      sink_->Row(row);
      ++rows;
      if ((rows & 1023) == 0 && sink_->Cancelled()) break;
    }
  }
  state_.rowCount = rows;
  if (emitDone) sink_->Done(kDoneMore | state_.CountBit() | state_.InTransactionBit(), 0xC1, rows);
}

std::vector<std::optional<SqlType>> Session::ExpressionItemTypes(sqlite3_stmt* stmt, size_t selectToken, size_t end) {
  // Only a list with an expression needs them: SQLite tells the types of plain columns.
  const int count = sqlite3_column_count(stmt);
  bool allDeclared = true;
  for (int c = 0; c < count; ++c) allDeclared = allDeclared && sqlite3_column_decltype(stmt, c) != nullptr;
  if (allDeclared) return {};
  std::vector<std::optional<SqlType>> types = SelectItemTypes(selectToken, end);
  if (types.size() != static_cast<size_t>(count)) types.clear();
  return types;
}


}  // namespace tds
