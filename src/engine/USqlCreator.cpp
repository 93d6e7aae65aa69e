/*
 * Turns a destination table's structure into the statements a load sends and the literals a SQL
 * file holds. Prepare settles, in order, one parameter name per field, a class per column (date,
 * number, LOB) with its NULLIF text, one value expression per field built through the database
 * helper, and the value converter's column rules. CreateWriteSql runs Prepare and then picks the
 * INSERT, UPDATE or upsert by load type. Per row, SubstituteLiteral and SubstituteNull rewrite a
 * statement by replacing a column's parameter or whole expression as a token, skipping quoted
 * literals and bracketed names. Every step reads the structure set by SetTableStruct and throws
 * when none is set.
 */
#include "engine/USqlCreator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// The kinds whose columns get a date rule and, when the helper asks for one, a string-to-date
// function around their parameter.
bool IsDateGroup(TFieldType t) {
  return t == TFieldType::Date || t == TFieldType::Time || t == TFieldType::DateTime || t == TFieldType::TimeStamp ||
         t == TFieldType::TimeStampOffset;
}

// Whole and fractional kinds alike; this decides both the kind-based number class and which source
// columns SetSourceFieldKinds keeps as numbers.
bool IsNumberGroup(TFieldType t) {
  switch (t) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
    case TFieldType::Shortint: return true;
    default: return false;
  }
}

// Converting a value to a sized character or binary type cuts it without a word; such columns
// take the parameter as it is, so that a value too long for the column fails its row instead.
bool TruncatesSilently(std::string_view typeText) {
  // Matched without case after trimming; the prefix must end the text or be followed by "(" or a
  // space, so "varchar(50)" and "nchar" match while "varchar2" and "character varying" do not.
  std::string t = LowerCase(TrimView(typeText));
  for (const char* prefix : {"char", "varchar", "nchar", "nvarchar", "binary", "varbinary"}) {
    std::string p = prefix;
    if (t.compare(0, p.size(), p) == 0 && (t.size() == p.size() || t[p.size()] == '(' || t[p.size()] == ' ')) {
      return true;
    }
  }
  return false;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A parameter name is read up to the first character that is not an ASCII letter, digit or "_"
// (by the provider and by ReplaceParam): every other character of the field name, a comma or a
// tab or any byte of a non-ASCII letter alike, becomes "_", and collisions are numbered later.
std::string ParamBase(const std::string& field) {
  std::string name;
  name.reserve(field.size());
  for (char c : field) {
    if (c == '\n' || c == '\r') continue;
    name += c == '/' || IsNameChar(c) ? c : '_';
  }
  // Example: "Order No/Part" first becomes "Order_No/Part", is cut at the slash to "Order_No", and
  // ends as "p_Order_No_0"; the name is cut to 28 characters before "_0" is added.
  size_t slash = name.find('/');
  if (slash != std::string::npos) name.resize(slash);
  name = "p_" + name;
  if (name.size() > 28) name.resize(28);
  return name + "_0";
}

// Replaces `search` where it stands as a whole token outside quoted literals and bracketed
// names: ":p_a_0" must not hit ":p_a_0_001", nor a value already put into the statement.
std::string ReplaceParam(const std::string& statement, const std::string& search, const std::string& literal) {
  std::string out;
  out.reserve(statement.size() + literal.size());
  size_t i = 0;
  while (i < statement.size()) {
    char c = statement[i];
    // Quoted literals and bracketed names are copied whole; a doubled closing character inside is
    // an escaped one, and an unclosed one runs to the end of the statement.
    if (c == '\'' || c == '[') {
      char close = c == '\'' ? '\'' : ']';
      size_t j = i + 1;
      while (j < statement.size()) {
        if (statement[j] == close) {
          if (j + 1 < statement.size() && statement[j + 1] == close) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      size_t end = std::min(j + 1, statement.size());
      out.append(statement, i, end - i);
      i = end;
      continue;
    }
    // A match counts only when the next character cannot continue a name, or when `search` itself
    // ends in a non-name character (a whole value expression ending in ")"): ":p_a_0" followed by
    // "_001" is left alone.
    if (statement.compare(i, search.size(), search) == 0 &&
        (i + search.size() == statement.size() || !IsNameChar(statement[i + search.size()]) ||
         !IsNameChar(search.back()))) {
      out += literal;
      i += search.size();
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

TSqlCreator::TSqlCreator() = default;
TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* structure) {
  struct_ = structure;
  // The helper follows the structure's DBKind and is rebuilt on each call; with no structure it is
  // made for an empty kind.
  helper_ = TDBObjectFactory::CreateDBHelper(structure ? structure->DBKind : std::string());
}

TTableStruct& TSqlCreator::Struct() const {
  // Every member that needs the structure goes through here, so a missing one throws instead of
  // being dereferenced.
  if (struct_ == nullptr) throw std::runtime_error("TSqlCreator has no table structure");
  return *struct_;
}

void TSqlCreator::ReadSample(const TSampleRows& samples) {
  Struct().ReadSourceSampleForToFile(samples);
  // The samples may have settled date formats, so the date marks are redone from them.
  MarkDateColumnsFromFormats();
}

void TSqlCreator::MarkDateColumnsFromFormats() {
  const TTableStruct& s = Struct();
  // resize keeps the bits already set for existing columns and only the date bit is set or
  // cleared, so number and LOB marks survive.
  columnClasses_.resize(s.FieldNames.size(), 0);
  for (size_t i = 0; i < s.FieldNames.size(); ++i) {
    if (s.DateFormats.Has(s.FieldNames[i])) {
      columnClasses_[i] |= kDateColumn;
    } else {
      columnClasses_[i] &= static_cast<uint8_t>(~kDateColumn);
    }
  }
}

bool TSqlCreator::HasLobColumns() const {
  for (uint8_t c : columnClasses_) {
    if (c & kLobColumn) return true;
  }
  return false;
}

void TSqlCreator::SetSourceFieldKinds(const std::map<std::string, TFieldType>& kinds) {
  // Only the names of number kinds are kept; ClassifyColumns consults them when the structure has
  // no field kinds of its own.
  SourceNumberColumns.clear();
  for (const auto& [name, kind] : kinds) {
    if (IsNumberGroup(kind)) SourceNumberColumns.insert(name);
  }
}

void TSqlCreator::SetHexSourceColumns(const TTableStruct& source) {
  HexSourceColumns.clear();
  for (const auto& name : source.FieldNames) {
    const TFieldType kind = source.FieldKind(name);
    // One entry per source field by position, read by SetUpValues at the destination index; an
    // index past its end counts as not hex.
    HexSourceColumns.push_back(kind == TFieldType::Bytes || kind == TFieldType::VarBytes);
  }
}

TFieldType TSqlCreator::FieldKind(size_t index) const { return Struct().FieldKind(Field(index)); }

void TSqlCreator::Prepare() {
  // The order matters: value expressions need the parameter names and the column classes, and the
  // converter's columns need the classes and NULLIF texts that ClassifyColumns fills.
  Struct().DateParser().Reset();
  MakeParamNames();
  ClassifyColumns();
  MakeValueExprs();
  SetUpValues();
}

void TSqlCreator::SetUpValues() {
  TTableStruct& s = Struct();
  std::vector<TValueColumn> columns(s.FieldNames.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    TValueColumn& column = columns[i];
    const std::string& field = s.FieldNames[i];
    // Without field kinds the kind is Unknown, and the class comes from the date and number marks
    // alone.
    const TFieldType kind = s.FieldKinds.empty() ? TFieldType::Unknown : s.FieldKind(field);
    column.name = field;
    column.nullIf = nullIfs_[i];
    column.hexSource = i < HexSourceColumns.size() && HexSourceColumns[i];
    if (auto mark = s.DecimalMarks.find(field); mark != s.DecimalMarks.end()) column.decimalMark = mark->second;
    // A LOB column keeps its kind's class even when it has a date format.
    if (IsDateColumn(i) && !IsLobColumn(i)) {
      column.valueClass = TValueClass::Date;
      column.dateFormat = s.DateFormats.Value(field);
      if (auto rule = s.DateRules.find(field); rule != s.DateRules.end()) {
        column.dateRule = rule->second;
      } else {
        // With no rule for the field, only the day and month order is taken, from the parser's
        // locale.
        column.dateRule.order = s.DateParser().LocaleOrder();
      }
      column.dateRule.keepsOffset = kind == TFieldType::TimeStampOffset;
    } else {
      column.valueClass = ValueClassOfKind(kind);
      // A text column marked as a number is converted as Float.
      if (column.valueClass == TValueClass::Text && IsNumberColumn(i)) column.valueClass = TValueClass::Float;
    }
  }
  values_.SetColumns(std::move(columns), &s.DateParser());
  values_.InvalidTextAsCp1252 = InvalidTextAsCp1252;
}

void TSqlCreator::MakeParamNames() {
  ParamNames.clear();
  std::vector<std::string> taken;  // lower-cased: parameter names are matched without case
  for (const std::string& field : Struct().FieldNames) {
    std::string name = ParamBase(field);
    // On a clash, case ignored, the first 26 characters are kept and a three-digit number added;
    // if the text past position 26 is "_" and a number n, n+1 is used, otherwise 1. Example: a
    // second "p_a_0" becomes "p_a_0_001".
    while (std::find(taken.begin(), taken.end(), LowerCase(name)) != taken.end()) {
      std::string base = name.substr(0, 26);
      std::string rest = name.size() > 26 ? name.substr(26) : std::string();
      int number = 1;
      if (rest.size() > 1 && rest[0] == '_') number = StrToIntDef(rest.substr(1), 0) + 1;
      if (number <= 0) number = 1;
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_%.3d", number);
      name = base + suffix;
    }
    taken.push_back(LowerCase(name));
    ParamNames.push_back(name);
  }
}

void TSqlCreator::ClassifyColumns() {
  TTableStruct& s = Struct();
  const size_t count = s.FieldNames.size();
  // assign rather than resize: every column starts unclassed and without NULLIF text on each
  // Prepare.
  columnClasses_.assign(count, 0);
  nullIfs_.assign(count, std::nullopt);
  HasBinaryLob = false;
  for (size_t i = 0; i < count; ++i) {
    const std::string& field = s.FieldNames[i];
    if (s.NullValues.Has(field)) nullIfs_[i] = s.NullValues.Value(field);
  }
  // Without field kinds, date columns are those with a date format and number columns those
  // listed, names matched without case; the source's number columns, when known, replace the
  // structure's NumberFields list.
  if (s.FieldKinds.empty()) {
    MarkDateColumnsFromFormats();
    auto listed = [](const auto& names, const std::string& field) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, field); });
    };
    for (size_t i = 0; i < count; ++i) {
      bool number = SourceNumberColumns.empty() ? listed(s.NumberFields, s.FieldNames[i])
                                                : listed(SourceNumberColumns, s.FieldNames[i]);
      if (number) columnClasses_[i] |= kNumberColumn;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    TFieldType kind = s.FieldKind(s.FieldNames[i]);
    // With kinds, each column gets at most one class and a column of any other kind stays
    // unclassed; HasBinaryLob is raised by any binary LOB column.
    if (IsDateGroup(kind)) {
      columnClasses_[i] = kDateColumn;
    } else if (IsNumberGroup(kind)) {
      columnClasses_[i] = kNumberColumn;
    } else if (IsLobKind(kind)) {
      columnClasses_[i] = kLobColumn;
      if (IsBinaryLobKind(kind)) HasBinaryLob = true;
    }
  }
}

std::string TSqlCreator::TypedExpr(size_t index) const {
  const std::string& p = ParamNames[index];
  std::string type = Struct().DBTypes.Value(Field(index));
  // No declared type, or a sized char or binary type, leaves the bare parameter, so the database
  // rejects an overlong value instead of cutting it.
  if (type.empty() || TruncatesSilently(type)) return ":" + p;
  return IsLobColumn(index) ? helper_->GetLobParam(p, type) : helper_->GetTypedParam(p, type);
}

std::string TSqlCreator::DateValueExpr(size_t index) const {
  // When the helper needs no conversion function, or the format is empty or "auto detect", the
  // date is sent like any typed value.
  if (!helper_->NeedsStringToDateFunction()) return TypedExpr(index);
  TTableStruct& s = Struct();
  TFieldType kind = s.FieldKinds.empty() ? TFieldType::DateTime : FieldKind(index);
  std::string format = s.DateParser().DbFormatText(s.DateFormats.Value(Field(index)), kind);
  if (Trim(format).empty() || SameText(format, "auto detect")) return TypedExpr(index);
  const std::string& p = ParamNames[index];
  // A format text containing the marker "ParamName" is a whole expression, and its nine-character
  // marker is replaced by the parameter; otherwise the format is passed as the second argument of
  // the helper's string-to-date function.
  size_t marker = format.find("ParamName");
  if (marker == std::string::npos) return helper_->GetStringToDateFunction(kind) + "(:" + p + ",'" + format + "')";
  return format.replace(marker, 9, ":" + p);
}

void TSqlCreator::MakeValueExprs() {
  ValueExprs.clear();
  for (size_t i = 0; i < Struct().FieldNames.size(); ++i) {
    // Date columns that are also LOBs take the typed expression, as they take their kind's class
    // in SetUpValues.
    ValueExprs.push_back(IsDateColumn(i) && !IsLobColumn(i) ? DateValueExpr(i) : TypedExpr(i));
  }
}

std::string TSqlCreator::CreateWriteSql() {
  Prepare();
  // Load types are matched without case; anything other than update or upsert, Replace included,
  // writes an INSERT.
  std::string loadType = LowerCase(Struct().LoadType);
  if (loadType == "update") return CreateUpdateSql();
  if (loadType == "upsert") return CreateUpsertSql();
  return CreateInsertSql();
}

std::string TSqlCreator::QualifiedTableName() const {
  return helper_->QualifiedName(Struct().SchemaName, Struct().TableName);
}

std::string TSqlCreator::CreateInsertSql() const {
  return "insert into " + QualifiedTableName() + " (" + helper_->QuoteNameList(Struct().FieldNames) + ") \r\n  values (" +
         JoinStrings(ValueExprs, ",") + ") ";
}

std::string TSqlCreator::CreateParamInsertSql() {
  // Bare parameters with no type or date conversion, unlike CreateInsertSql; Prepare still runs
  // for the names and value rules.
  Prepare();
  std::vector<std::string> params;
  for (const auto& p : ParamNames) params.push_back(":" + p);
  return "insert into " + QualifiedTableName() + " (" + helper_->QuoteNameList(Struct().FieldNames) + ") \r\n  values (" +
         JoinStrings(params, ",") + ") ";
}

std::string TSqlCreator::CreateUpdateSql() const {
  UpdateKeyIndex();  // never an UPDATE without its WHERE
  std::string sets;
  std::string where;
  const auto& fields = Struct().FieldNames;
  std::string key = UpperCase(Struct().UpdateKey);
  for (size_t i = 0; i < fields.size(); ++i) {
    // The key is compared upper-cased: every other field goes into SET, and the key field becomes
    // the WHERE.
    if (UpperCase(fields[i]) != key) {
      sets += QuoteField(fields[i]) + "=" + ValueExprs[i] + ",";
    } else {
      where = "where " + QuoteField(fields[i]) + "=" + ValueExprs[i] + " ";
    }
  }
  // With the key as the only field, SET stays empty.
  if (!sets.empty() && sets.back() == ',') sets.pop_back();
  return "update " + QualifiedTableName() + " set " + sets + "\r\n" + where;
}

std::string TSqlCreator::CreateUpsertSql() const {
  // Called only for its check; the helper builds the statement from the value expressions and the
  // key name.
  UpdateKeyIndex();
  return helper_->GetUpsertSql(Struct().SchemaName, Struct().TableName, ValueExprs, Struct().FieldNames,
                               Struct().UpdateKey);
}

bool TSqlCreator::HasDataType(const std::string& typeText) const {
  for (const auto& entry : Struct().DBTypes.Entries()) {
    // Exact text comparison against the declared types, letter case included.
    if (entry.second == typeText) return true;
  }
  return false;
}

bool TSqlCreator::IsNullMarker(size_t index, std::string_view value) const {
  // False for a column without NULLIF text or an index past the classified columns.
  return index < nullIfs_.size() && nullIfs_[index] && SameText(value, *nullIfs_[index]);
}

std::string TSqlCreator::ValueExprOver(size_t index, const std::string& columnExpr) const {
  // at() throws when called before Prepare has made the names and expressions.
  return ReplaceParam(ValueExprs.at(index), ":" + ParamNames.at(index), columnExpr);
}

std::string TSqlCreator::FieldList() const { return helper_->QuoteNameList(Struct().FieldNames); }

size_t TSqlCreator::UpdateKeyIndex() const {
  const auto& fields = Struct().FieldNames;
  if (Trim(Struct().UpdateKey).empty()) throw std::runtime_error("Load type " + Struct().LoadType + " needs an update key");
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameText(fields[i], Struct().UpdateKey)) return i;
  }
  throw std::runtime_error("The update key \"" + Struct().UpdateKey + "\" is not among the destination fields");
}

std::string TSqlCreator::SubstituteNull(const std::string& statement, size_t index) const {
  // The whole expression goes first, so a conversion function around the parameter becomes null
  // rather than a function of null; the second pass catches a parameter still standing alone.
  std::string out = ReplaceParam(statement, ValueExprs.at(index), "null");
  return ReplaceParam(out, ":" + ParamNames.at(index), "null");
}

namespace {

// Whether a decimal or whole number text can stand in a statement as it is.
bool IsNumberLiteral(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    // Only digits, "-" and "." pass: "-12.50" stands as it is, while "1e5" or "1,5" are quoted as
    // text.
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string HexLiteral(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string literal = "0x";
  literal.reserve(2 + bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first: the bytes 0x1F and 0xA0 give "0x1FA0"; no bytes give "0x".
    literal += kDigits[b >> 4];
    literal += kDigits[b & 0x0F];
  }
  return literal;
}

}  // namespace

std::string TSqlCreator::TextLiteral(std::string_view text, bool unicode) const {
  const std::string quote = unicode ? "N'" : "'";
  // A line of the text that reads GO would end a script runner's batch in the middle of the
  // literal: the literal is cut after that line's G and joined again, in nvarchar(max) so that
  // the join never cuts a long text.
  std::vector<size_t> cuts;
  // The text before the first line break is not examined, as it shares its line with the opening
  // quote. Example: "a\nGO\nb" gives one cut at 3, so the literal is convert(nvarchar(max),
  // 'a\nG') + 'O\nb'.
  for (size_t start = text.find_first_of("\r\n"); start != std::string_view::npos;) {
    start = text.find_first_not_of("\r\n", start);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    // The cut falls just after the G, counted from the line's first non-blank character, so
    // leading spaces stay in the earlier piece.
    if (SameText(TrimView(line), "GO")) cuts.push_back(start + line.find_first_not_of(" \t") + 1);
    start = end == text.size() ? std::string_view::npos : end;
  }
  // Without a GO line the literal is one quoted, escaped text.
  if (cuts.empty()) return quote + helper_->EscapeText(text) + "'";
  std::string literal = "convert(nvarchar(max), " + quote + helper_->EscapeText(text.substr(0, cuts[0])) + "')";
  for (size_t k = 0; k < cuts.size(); ++k) {
    const size_t end = k + 1 < cuts.size() ? cuts[k + 1] : text.size();
    literal += " + " + quote + helper_->EscapeText(text.substr(cuts[k], end - cuts[k])) + "'";
  }
  return literal;
}

std::string TSqlCreator::SubstituteLiteral(const std::string& statement, size_t index, std::string_view value) {
  // The value the row statement would bind, written as a literal of the same type, so that the
  // file stores what a direct load stores.
  values_.Convert(index, value, literal_);
  std::string literal;
  // Each kind gets its own literal form; Null hands the statement to SubstituteNull so the whole
  // expression becomes null.
  switch (literal_.kind) {
    case TParamValue::Kind::Null: return SubstituteNull(statement, index);
    case TParamValue::Kind::Integer: literal = std::to_string(literal_.integer); break;
    case TParamValue::Kind::Float: {
      char text[32];
      // to_chars without a format gives the shortest text that reads back to the same double, so
      // no digits are lost.
      auto end = std::to_chars(text, text + sizeof text, literal_.number).ptr;
      literal.assign(text, end);
      break;
    }
    case TParamValue::Kind::Bytes: literal = HexLiteral(literal_.text); break;
    case TParamValue::Kind::Text: {
      const TValueClass valueClass = ValueClass(index);
      // A Decimal whose text is a plain number goes in unquoted; any other text, a Decimal with
      // other characters included, is quoted.
      if (valueClass == TValueClass::Decimal && IsNumberLiteral(literal_.text)) {
        literal = literal_.text;
      } else {
        // SQL Server reads a plain literal in the database's code page; N'...' keeps every character.
        literal = TextLiteral(literal_.text, valueClass != TValueClass::Date && Struct().DBKind == "MsSql");
      }
      break;
    }
  }
  // Only the bare parameter is replaced, so any typed or date conversion around it still applies
  // to the literal.
  return ReplaceParam(statement, ":" + ParamNames.at(index), literal);
}

}  // namespace quarrow
