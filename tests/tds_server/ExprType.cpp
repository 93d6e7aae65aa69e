// The SQL Server type of a T-SQL expression, told from the statement's text and the tables it
// reads: what a result column of an expression or aggregate is declared as, and what DATALENGTH
// counts. Expressions whose type this does not know answer nothing; their values then decide.
#include <algorithm>
#include <cctype>

#include "Session.h"
#include "Utf.h"

namespace tds {

namespace {

// Keywords that end a FROM clause or a select list. ScopeOfSelect and BranchItemTypes stop their
// scans at the first of these words found outside parentheses.
bool IsClauseEnd(const Token& t) {
  static const char* kWords[] = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "OPTION", "FOR"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return t.Is(w); });
}

// Words that may follow a table name without being its alias. With this check, ReadFromClause does
// not take the JOIN of "FROM t JOIN u" as the alias of t.
bool IsJoinWord(const Token& t) {
  static const char* kWords[] = {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "OUTER", "ON", "WITH", "AS"};
  return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return t.Is(w); });
}

std::string Lower(std::string s) {
  // Lowers byte by byte through unsigned char, so the bytes of UTF-8 text never reach tolower as
  // negative values. Letters outside ASCII stay as they are.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Builds an SqlType with unused parts left at zero. For example, Type(TypeId::Int) is int, and
// Type(TypeId::Numeric, 0, 38, 0) is numeric(38,0).
SqlType Type(TypeId id, int length = 0, int precision = 0, int scale = 0) { return SqlType{id, length, precision, scale}; }

bool IsNumeric(TypeId id) {
  // The operand check for SUM, AVG, unary sign and ABS/FLOOR/CEILING/ROUND: integer types, exact
  // numerics, float and real.
  return IsIntegerType(id) || IsExactNumeric(id) || id == TypeId::Float || id == TypeId::Real;
}

// "Operand data type bit is invalid for sum operator."
[[noreturn]] void InvalidOperand(const SqlType& type, const std::string& function) {
  Raise(BatchError(8117, "Operand data type " + TypeName(type.id) + " is invalid for " + function + " operator."));
}

// The type of a column whose values come from expressions of types `a` and `b`, where one
// type holds both without a change: the same type, with the room of the larger.
std::optional<SqlType> CommonType(const std::optional<SqlType>& a, const std::optional<SqlType>& b) {
  // Types with different ids, or an unknown side, give no common type. For example, int in one
  // branch of a UNION and bigint in the other answer nothing.
  if (!a || !b || a->id != b->id) return std::nullopt;
  SqlType common = *a;
  if (IsStringType(a->id) || IsBinaryType(a->id)) {
    // -1 marks max. varchar(10) with varchar(20) gives varchar(20), and either side being max
    // gives max.
    common.length = a->IsMax() || b->IsMax() ? -1 : std::max(a->length, b->length);
  } else if (a->id == TypeId::Decimal || a->id == TypeId::Numeric) {
    common.scale = std::max(a->scale, b->scale);
    // The integer digits and the fraction digits each take the larger side. For decimal(5,2) and
    // decimal(10,4), the scale is 4, the integer digits are max(3,6)=6, and the precision is 10,
    // capped at 38.
    common.precision = std::min(38, std::max(a->precision - a->scale, b->precision - b->scale) + common.scale);
  } else {
    // For the remaining types only the scale can widen, for example the fraction digits of a
    // temporal type.
    common.scale = std::max(a->scale, b->scale);
  }
  return common;
}

}  // namespace

Session::ScopeGuard::ScopeGuard(Session& session, TableScope scope) : session_(session) {
  // Scopes form a stack: the guard pushes on construction and pops on destruction. A nested SELECT
  // therefore sees its own FROM first and its outer queries' FROMs behind it, and guards must end
  // in reverse order.
  session_.scopes_.push_back(std::move(scope));
}

Session::ScopeGuard::~ScopeGuard() { session_.scopes_.pop_back(); }

// Finds this SELECT's FROM clause at its own nesting level. Parenthesised groups are skipped
// whole, so a subquery's FROM in the select list is never taken.
Session::TableScope Session::ScopeOfSelect(size_t selectToken, size_t end) const {
  TableScope scope;
  size_t i = selectToken + 1;
  while (i < end && !toks_[i].Is("FROM")) {
    // A set operator before any FROM means this branch has no tables of its own. The scope is
    // returned without a FROM range.
    if (toks_[i].Is("UNION") || toks_[i].Is("EXCEPT") || toks_[i].Is("INTERSECT")) return scope;
    i = toks_[i].IsPunct("(") ? SkipToMatchingParen(i) + 1 : i + 1;
  }
  // No FROM before the end, as in "SELECT 1": the scope has no tables.
  if (i >= end) return scope;
  scope.fromBegin = i + 1;
  scope.fromEnd = scope.fromBegin;
  // The FROM range runs to the first clause word at this level. "FROM t WHERE x = 1" gives just
  // the tokens of "t".
  while (scope.fromEnd < end && !IsClauseEnd(toks_[scope.fromEnd])) {
    scope.fromEnd = toks_[scope.fromEnd].IsPunct("(") ? SkipToMatchingParen(scope.fromEnd) + 1 : scope.fromEnd + 1;
  }
  return scope;
}

void Session::ResolveScope(TableScope& scope) {
  // Marked first, so a FROM clause that fails to read is not read again on each column lookup.
  // ColumnType resolves a scope lazily, on the first column it types.
  scope.resolved = true;
  try {
    ReadFromClause(scope);
  } catch (const SqlException&) {
    // A FROM clause this cannot read: its statement reports the error; its columns stay untyped.
  }
}

// Walks the sources of a FROM range, separated by commas and JOIN, and records an (alias, table)
// pair for each. A pair whose table stays empty still claims its alias, so qualified columns of it
// stay untyped.
void Session::ReadFromClause(TableScope& scope) {
  size_t i = scope.fromBegin;
  const size_t end = scope.fromEnd;
  while (i < end) {
    std::string alias;
    std::optional<TableInfo> table;
    if (toks_[i].IsPunct("(")) {
      // A derived table keeps an empty alias unless one follows the parentheses.
      i = SkipToMatchingParen(i) + 1;  // a derived table: its columns are not typed here
    } else if (toks_[i].kind == Token::Name) {
      ObjectName name = ParseObjectName(i);
      alias = name.name;
      const std::string schema = Lower(name.schema);
      // Catalogue views of sys and information_schema get no table, so their columns are untyped.
      if (schema != "sys" && schema != "information_schema") table = FindTable(name);
    } else {
      // Any other token, such as punctuation, ends the walk and keeps the sources read so far.
      return;
    }
    if (i < end && toks_[i].Is("AS")) ++i;
    // "dbo.t x" and "dbo.t AS x" name the source x. A bare "dbo.t" keeps the alias t.
    if (i < end && toks_[i].kind == Token::Name && !IsJoinWord(toks_[i])) alias = toks_[i++].text;
    scope.tables.emplace_back(alias, std::move(table));
    // Skips ON conditions, hints and words such as LEFT OUTER up to the next comma or JOIN. The
    // ++i after the loop steps past that separator.
    while (i < end && !toks_[i].IsPunct(",") && !toks_[i].Is("JOIN")) {
      i = toks_[i].IsPunct("(") ? SkipToMatchingParen(i) + 1 : i + 1;
    }
    ++i;
  }
}

// Searches the innermost scope outward. An unqualified column takes the first table that has it
// and passes over untyped tables. A qualified column looks only at the source with that alias
// (compared without case) and answers nothing, rather than looking further out, when that source
// is untyped or lacks the column.
std::optional<SqlType> Session::ColumnType(const std::string& qualifier, const std::string& column) {
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    if (!scope->resolved) ResolveScope(*scope);
    for (const auto& [alias, table] : scope->tables) {
      if (!qualifier.empty() && sqlite3_stricmp(alias.c_str(), qualifier.c_str()) != 0) continue;
      if (!table) {
        if (qualifier.empty()) continue;
        return std::nullopt;
      }
      const int index = table->FindColumn(column);
      if (index >= 0) return table->columns[static_cast<size_t>(index)].type;
      if (!qualifier.empty()) return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<std::optional<SqlType>> Session::SelectItemTypes(size_t selectToken, size_t end) {
  // The rows of a UNION, EXCEPT or INTERSECT take the types of all its SELECTs.
  for (size_t i = selectToken + 1; i < end; i = toks_[i].IsPunct("(") ? SkipToMatchingParen(i) + 1 : i + 1) {
    if (!(toks_[i].Is("UNION") || toks_[i].Is("EXCEPT") || toks_[i].Is("INTERSECT"))) continue;
    size_t next = i + 1;
    if (toks_[next].Is("ALL")) ++next;
    // A set operator not followed directly by SELECT, such as a parenthesised branch, leaves every
    // column unknown.
    if (!toks_[next].Is("SELECT")) return {};
    std::vector<std::optional<SqlType>> types = BranchItemTypes(selectToken, i);
    const std::vector<std::optional<SqlType>> others = SelectItemTypes(next, end);
    // Branches with different column counts answer nothing. Otherwise each position goes through
    // CommonType: "SELECT 'ab' UNION SELECT 'abcd'" gives varchar(4).
    if (types.size() != others.size()) return {};
    for (size_t k = 0; k < types.size(); ++k) types[k] = CommonType(types[k], others[k]);
    return types;
  }
  return BranchItemTypes(selectToken, end);
}

std::vector<std::optional<SqlType>> Session::BranchItemTypes(size_t selectToken, size_t end) {
  // The guard keeps this branch's FROM on the stack while its items are typed, so their column
  // names resolve against it.
  ScopeGuard guard(*this, ScopeOfSelect(selectToken, end));
  std::vector<std::optional<SqlType>> types;
  size_t i = selectToken + 1;
  if (toks_[i].Is("DISTINCT") || toks_[i].Is("ALL")) ++i;
  // Skips "TOP n", "TOP (expr)", PERCENT and WITH TIES, so that the first item starts at i.
  if (toks_[i].Is("TOP")) {
    ++i;
    i = toks_[i].IsPunct("(") ? SkipToMatchingParen(i) + 1 : i + 1;
    if (toks_[i].Is("PERCENT")) ++i;
    if (toks_[i].Is("WITH") && toks_[i + 1].Is("TIES")) i += 2;
  }
  while (i < end) {
    size_t itemEnd = i;
    // An item ends at a top-level comma, FROM, INTO or clause word. Commas inside function calls
    // are skipped along with their parentheses.
    while (itemEnd < end && !toks_[itemEnd].IsPunct(",") && !toks_[itemEnd].Is("FROM") && !toks_[itemEnd].Is("INTO") &&
           !IsClauseEnd(toks_[itemEnd])) {
      itemEnd = toks_[itemEnd].IsPunct("(") ? SkipToMatchingParen(itemEnd) + 1 : itemEnd + 1;
    }
    size_t exprBegin = i;
    size_t exprEnd = itemEnd;
    // Three alias forms are stripped: "a = expr", "expr AS a" and "expr a". In "price p" only
    // price is typed, while "x + y" keeps y because '+' precedes it, and "CASE ... END" keeps END.
    if (exprEnd - exprBegin >= 3 && toks_[exprBegin].kind == Token::Name && toks_[exprBegin + 1].IsPunct("=")) {
      exprBegin += 2;  // alias = expression
    } else if (exprEnd - exprBegin >= 3 && toks_[exprEnd - 2].Is("AS")) {
      exprEnd -= 2;
    } else if (exprEnd - exprBegin >= 2 && (toks_[exprEnd - 1].kind == Token::Name || toks_[exprEnd - 1].kind == Token::String) &&
               !toks_[exprEnd - 1].Is("END") &&
               (toks_[exprEnd - 2].kind != Token::Punct || toks_[exprEnd - 2].IsPunct(")"))) {
      exprEnd -= 1;  // expression alias
    }
    // A * stands for an unknown number of columns and would shift every later position, so the
    // whole list answers nothing.
    if (exprEnd == exprBegin || toks_[exprEnd - 1].IsPunct("*")) return {};  // a * stands for several columns
    types.push_back(StaticType(exprBegin, exprEnd));
    if (itemEnd >= end || !toks_[itemEnd].IsPunct(",")) break;
    i = itemEnd + 1;
  }
  return types;
}

// Answers only for forms it recognises: literals, variables, column references, a unary sign,
// parenthesised expressions and function calls. Anything else, such as "a + b", is unknown.
std::optional<SqlType> Session::StaticType(size_t begin, size_t end) {
  if (begin >= end) return std::nullopt;
  const Token& first = toks_[begin];
  // An expression wrapped whole in parentheses: a scalar subquery takes its first item's type, and
  // anything else is typed without the parentheses.
  if (first.IsPunct("(") && SkipToMatchingParen(begin) == end - 1) {
    if (toks_[begin + 1].Is("SELECT")) {
      auto items = SelectItemTypes(begin + 1, end - 1);
      return items.empty() ? std::nullopt : items.front();
    }
    return StaticType(begin + 1, end - 1);
  }
  if (end == begin + 1) {
    switch (first.kind) {
      case Token::String: {
        // N'' literals count UTF-16 units, and others count code points, with at least 1. 'abc' is
        // varchar(3), '' is varchar(1), and more than 8000 characters (4000 for N'') becomes max.
        const int length = static_cast<int>(std::max<size_t>(1, first.unicode ? Utf16Length(first.text) : CodePointCount(first.text)));
        const int limit = first.unicode ? 4000 : 8000;
        return Type(first.unicode ? TypeId::NVarChar : TypeId::VarChar, length > limit ? -1 : length);
      }
      case Token::Number: {
        const std::string& n = first.text;
        // Any exponent makes the literal float(53), as in 1e3.
        if (n.find_first_of("eE") != std::string::npos) return Type(TypeId::Float, 0, 53);
        const size_t dot = n.find('.');
        const int scale = dot == std::string::npos ? 0 : static_cast<int>(n.size() - dot - 1);
        std::string digits = n.substr(0, dot);
        // Leading zeros are dropped before counting: "007" is int, and "0.5" leaves no integer
        // digits, giving precision max(1, 0+1) and numeric(1,1).
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
        // Whole numbers up to 2147483647 are int. A ten-digit text compares correctly as a string
        // against the limit, so "2147483648" becomes numeric(10,0), and "12.50" becomes
        // numeric(4,2).
        if (dot == std::string::npos && (digits.size() < 10 || (digits.size() == 10 && digits <= "2147483647"))) {
          return Type(TypeId::Int);
        }
        const int precision = std::max(1, static_cast<int>(digits.size()) + scale);
        if (precision > 38) return std::nullopt;
        return Type(TypeId::Numeric, 0, precision, scale);
      }
      // One byte for every two characters of the token text, rounded up, with at least 1.
      case Token::Binary: return Type(TypeId::VarBinary, static_cast<int>(std::max<size_t>(1, (first.text.size() + 1) / 2)));
      case Token::Variable: {
        const std::string name = Lower(first.text);
        if (name == "@@trancount" || name == "@@rowcount" || name == "@@spid" || name == "@@error") return Type(TypeId::Int);
        if (name == "@@identity") return Type(TypeId::Numeric, 0, 38, 0);
        if (name.rfind("@@", 0) == 0) return Type(TypeId::NVarChar, 128);
        // A local variable takes the declared type of the matching parameter, whose name is
        // compared without case. Parameters without a type answer nothing.
        if (params_ != nullptr) {
          for (const auto& p : *params_) {
            if (p.hasType && sqlite3_stricmp(p.name.c_str(), first.text.c_str()) == 0) return p.type;
          }
        }
        return std::nullopt;
      }
      case Token::Name:
        // Only an unquoted NULL is the null literal. A quoted name such as [NULL] is looked up as
        // a column.
        if (first.Is("NULL") && !first.quoted) return std::nullopt;
        return ColumnType("", first.text);
      default: return std::nullopt;
    }
  }
  // alias.column, schema.table.column
  if (first.kind == Token::Name && (end - begin) % 2 == 1) {
    bool chain = true;
    for (size_t k = begin + 1; k < end && chain; k += 2) chain = toks_[k].IsPunct(".") && toks_[k + 1].kind == Token::Name;
    if (chain) return ColumnType(toks_[end - 3].text, toks_[end - 1].text);
  }
  // Only a sign before a single token is typed here, so "-5" keeps int and "-'a'" answers nothing.
  if ((first.IsPunct("-") || first.IsPunct("+")) && end == begin + 2) {
    auto operand = StaticType(begin + 1, end);
    return operand && IsNumeric(operand->id) ? operand : std::nullopt;
  }
  // Only a call whose own parentheses close the expression counts: "f(x) + 1" is not a call here.
  if (first.kind == Token::Name && !first.quoted && toks_[begin + 1].IsPunct("(") && SkipToMatchingParen(begin + 1) == end - 1) {
    return FunctionType(begin, end);
  }
  return std::nullopt;
}

std::optional<SqlType> Session::FunctionType(size_t begin, size_t end) {
  const std::string name = Lower(toks_[begin].text);
  const size_t close = end - 1;
  // The arguments, split at the commas between them.
  std::vector<std::pair<size_t, size_t>> args;
  // Splits the arguments at top-level commas. "f()" has no arguments, and "f(g(a, b), c)" has two.
  for (size_t i = begin + 2; i < close;) {
    size_t argEnd = i;
    while (argEnd < close && !toks_[argEnd].IsPunct(",")) {
      argEnd = toks_[argEnd].IsPunct("(") ? SkipToMatchingParen(argEnd) + 1 : argEnd + 1;
    }
    args.emplace_back(i, argEnd);
    i = argEnd + 1;
  }
  auto argType = [&](size_t k) -> std::optional<SqlType> {
    if (k >= args.size()) return std::nullopt;
    auto [from, to] = args[k];
    // DISTINCT or ALL before the first argument is ignored, so SUM(DISTINCT x) is typed from x.
    if (from < to && (toks_[from].Is("DISTINCT") || toks_[from].Is("ALL"))) ++from;
    return StaticType(from, to);
  };
  auto declared = [&](size_t typeStart) -> std::optional<SqlType> {
    try {
      // Reads the type written from typeStart up to the closing parenthesis. A type that
      // FromSqliteDeclaration rejects leaves the result unknown here, because the translation of
      // the statement raises that error.
      return FromSqliteDeclaration(TypeTextAt(typeStart, close));
    } catch (const SqlException&) {
      return std::nullopt;  // the translation reports it
    }
  };
  if (name == "count") return Type(TypeId::Int);
  if (name == "count_big") return Type(TypeId::BigInt);
  if (name == "sum" || name == "avg") {
    auto t = argType(0);
    if (!t) return std::nullopt;
    if (!IsNumeric(t->id)) InvalidOperand(*t, name);
    if (t->id == TypeId::BigInt) return t;
    if (IsIntegerType(t->id)) return Type(TypeId::Int);
    if (t->id == TypeId::Money || t->id == TypeId::SmallMoney) return Type(TypeId::Money, 0, 19, 4);
    if (t->id == TypeId::Float || t->id == TypeId::Real) return Type(TypeId::Float, 0, 53);
    // Exact numerics widen to precision 38. SUM keeps the scale, while AVG keeps at least 6: over
    // decimal(10,2), SUM is decimal(38,2) and AVG is decimal(38,6).
    return Type(TypeId::Decimal, 0, 38, name == "sum" ? t->scale : std::max(t->scale, 6));
  }
  if (name == "min" || name == "max") {
    auto t = argType(0);
    // MIN and MAX reject bit and the large-object types, and pass any other type, known or not,
    // through unchanged.
    if (t && (t->id == TypeId::Bit || t->id == TypeId::Text || t->id == TypeId::NText || t->id == TypeId::Image)) {
      InvalidOperand(*t, name);
    }
    return t;
  }
  // CONVERT names its target type as its first argument.
  if (name == "convert" || name == "try_convert") return declared(begin + 2);
  if (name == "cast" || name == "try_cast") {
    size_t as = begin + 2;
    while (as < close && !toks_[as].Is("AS")) as = toks_[as].IsPunct("(") ? SkipToMatchingParen(as) + 1 : as + 1;
    return as < close ? declared(as + 1) : std::nullopt;
  }
  if (name == "len" || name == "datalength") {
    auto t = argType(0);
    // A max argument makes the count bigint. Any other argument, including an untyped one, gives
    // int.
    return Type(t && t->IsMax() ? TypeId::BigInt : TypeId::Int);
  }
  if (name == "charindex" || name == "db_id" || name == "object_id" || name == "columnproperty" || name == "year" ||
      name == "month" || name == "day" || name == "datepart") {
    return Type(TypeId::Int);
  }
  if (name == "left" || name == "right" || name == "substring" || name == "upper" || name == "lower" ||
      name == "ltrim" || name == "rtrim" || name == "replace" || name == "isnull") {
    auto t = argType(0);
    // These take the first argument's type, and only when it is a string or binary type. ISNULL
    // keeps any known type of its first argument.
    return t && (IsStringType(t->id) || IsBinaryType(t->id) || name == "isnull") ? t : std::nullopt;
  }
  if (name == "nchar") return Type(TypeId::NChar, 1);
  if (name == "char") return Type(TypeId::Char, 1);
  if (name == "db_name" || name == "object_name" || name == "datename") return Type(TypeId::NVarChar, 128);
  if (name == "serverproperty") return Type(TypeId::SqlVariant);
  if (name == "newid") return Type(TypeId::UniqueIdentifier);
  if (name == "scope_identity") return Type(TypeId::Numeric, 0, 38, 0);
  if (name == "getdate" || name == "getutcdate" || name == "current_timestamp") return Type(TypeId::DateTime);
  // datetime2 with seven fraction digits, as SQL Server declares these functions.
  if (name == "sysdatetime" || name == "sysutcdatetime") return Type(TypeId::DateTime2, 0, 0, 7);
  if (name == "abs" || name == "floor" || name == "ceiling" || name == "round") {
    auto t = argType(0);
    return t && IsNumeric(t->id) ? t : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tds
