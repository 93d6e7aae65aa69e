/*
 * Builds the CREATE TABLE and CREATE INDEX statements for one table structure in one database
 * kind's dialect, runs them through an executor, and cleans or checks table, column and index
 * names. The base class holds the shared steps. The MsSql and Sqlite subclasses supply the helper
 * that quotes and qualifies names, their type lists, the auto-increment clause, and how index
 * names and unique indexes are written. A kind's constructor calls Initialize; SetTableInfo is
 * needed before BuildSql, and SetExecutor before any statement runs. BuildSql fills ColumnNames,
 * rewrites NotNull, then builds CreateSql and the index statements, each step reading what the one
 * before left.
 */
#include "tables/UTableCreator.h"

#include <random>
#include <stdexcept>

#include "base/URttiUtil.h"
#include "db/UDBKindNames.h"
#include "db/UMsSqlDBHelper.h"
#include "db/USqliteDBHelper.h"
#include "db/UUniSqlExecutor.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

constexpr const char* kCrLf = "\r\n";

const std::vector<std::string>& QuoteChars() {
  static const std::vector<std::string> chars = {"\"", "[", "]"};
  return chars;
}
const std::vector<std::string>& RemovedChars() {
  static const std::vector<std::string> chars = {"(", ")", "'", "#", "$"};
  return chars;
}
const std::vector<std::string>& ReplacedChars() {
  static const std::vector<std::string> chars = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
  return chars;
}
const std::vector<std::string>& WideReplacedChars() {
  static const std::vector<std::string> chars = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // full-width ( and )
  return chars;
}

bool ContainsNoCase(const std::vector<std::string>& list, const std::string& name) {
  for (const auto& entry : list) {
    if (SameText(entry, name)) return true;
  }
  return false;
}

// Cuts to at most `length` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t length) {
  if (text.size() <= length) return text;
  size_t cut = length;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

void TTableCreator::Initialize() {
  FillTypeNames();
  FillNoKeyTypes();
  helper_ = CreateHelper();
  // Must run after FillTypeNames, which sets DefaultType, and after CreateHelper has set helper_.
  TypeModes = {LowerCase(DefaultType), LowerCase(helper_->GetClobTypeNames())};
}

void TTableCreator::UseDefaultFieldType(const std::string& configured) {
  if (!configured.empty()) DefaultType = configured;
}

std::string TTableCreator::GetDefaultClause(const TFieldInfo& field) const {
  // Doubling the quotes keeps a value such as it's valid: DEFAULT 'it''s'.
  if (field.DefaultIsExpression) return " DEFAULT (" + field.DefaultValue + ") ";
  return " DEFAULT '" + ReplaceAll(field.DefaultValue, "'", "''") + "' ";
}

std::string TTableCreator::GetQualifiedTableName() const {
  return helper_->QualifiedName(tableInfo_->SchemaName, tableInfo_->TableName);
}

void TTableCreator::BuildColumnNames() {
  ColumnNames.clear();
  // Names are cut to the kind's limit (128 bytes for MsSql) before duplicates are checked, so two
  // names that only differ past the limit are caught.
  const size_t maximum = static_cast<size_t>(GetMaxFieldNameLength());
  for (const auto& field : tableInfo_->FieldNames) {
    std::string name = CutUtf8(field, maximum);
    // A name already taken, ignoring case, gets _2, _3 and so on until it is free: "Amount" then
    // "amount" gives "Amount" and "amount_2". A name at full length loses two bytes first, to make
    // room for the suffix.
    if (ContainsNoCase(ColumnNames, name)) {
      if (name.size() == maximum) name = CutUtf8(name, maximum - 2);
      std::string candidate;
      for (int n = 2;; ++n) {
        candidate = name + "_" + std::to_string(n);
        if (!ContainsNoCase(ColumnNames, candidate)) break;
      }
      name = candidate;
    }
    ColumnNames.push_back(name);
  }
}

void TTableCreator::MarkNotNull() {
  // NOT NULL of the source is kept (the source enforces it, so no row fails for it); key columns
  // are NOT NULL. A column that is only unique stays nullable, as the source has it.
  TTableInfo& info = *tableInfo_;
  TNameValueList notNull;
  for (const auto& field : info.FieldNames) {
    // Stored as the text "-1" or "0" and read back with TextToBool by BuildCreateSql,
    // BuildIndexSqls and GetUniqueIndexFilter.
    bool required = TextToBool(info.NotNull.Value(field)) || TextToBool(info.PrimaryKeys.Value(field));
    notNull.Set(field, required ? "-1" : "0");
  }
  info.NotNull = notNull;
}

void TTableCreator::BuildCreateSql() {
  const TTableInfo& info = *tableInfo_;
  std::string sql = "create table " + GetQualifiedTableName() + " (" + kCrLf;
  std::string keys;
  for (const auto& name : ColumnNames) {
    TFieldInfo f;
    f.Name = name;
    f.DataType = info.FieldTypes.Value(name);
    // A column with no type gets DefaultType: nvarchar(255) for MsSql, unless UseDefaultFieldType
    // replaced it.
    if (f.DataType.empty()) f.DataType = DefaultType;
    f.NotNull = TextToBool(info.NotNull.Value(name));
    f.PrimaryKey = TextToBool(info.PrimaryKeys.Value(name));
    f.AutoIncrement = TextToBool(info.Identities.Value(name));
    f.DefaultValue = Trim(info.Defaults.Value(name));
    f.DefaultIsExpression = TextToBool(info.DefaultExpressions.Value(name));
    sql += helper_->QuoteName(f.Name) + " " + GetColumnType(f.DataType);
    if (!f.DefaultValue.empty()) sql += GetDefaultClause(f);
    if (f.NotNull) sql += " not null ";
    if (f.AutoIncrement) sql += GetAutoIncrementClause();
    sql += std::string(",") + kCrLf;
    // Key columns are collected into one table constraint instead of being marked on each column,
    // so a key can span several columns.
    if (f.PrimaryKey) keys += helper_->QuoteName(f.Name) + ",";
  }
  // A SQLite auto-increment column already writes PRIMARY KEY in its own clause, and SQLite
  // refuses a second primary key, so the constraint is added only when none appears yet.
  if (!keys.empty() && UpperCase(sql).find("PRIMARY KEY") == std::string::npos) {
    keys.pop_back();
    // The name is pk_ plus the table name, with spaces dropped and hyphens turned into
    // underscores: "order items" gives pk_orderitems.
    std::string name = "pk_" + ReplaceAll(ReplaceAll(info.TableName, " ", ""), "-", "_");
    name = CutUtf8(name, static_cast<size_t>(GetMaxFieldNameLength()));
    // Names from the source catalogue are quoted like every other identifier.
    sql += "CONSTRAINT " + helper_->QuoteName(name) + " PRIMARY KEY(" + keys + ")";
  } else {
    // Without a constraint, the last column line ends in ",\r\n"; trimming makes the comma the
    // last character so it can be removed.
    sql = Trim(sql);
    if (!sql.empty() && sql.back() == ',') sql.pop_back();
  }
  CreateSql = sql + kCrLf + ")" + GetTableSuffix();
}

void TTableCreator::BuildIndexSqls() {
  const TTableInfo& info = *tableInfo_;
  IndexSqls.clear();
  IndexNames.clear();
  // Used only in the failure messages of CreateIndexes.
  tableName_ = (info.SchemaName.empty() ? "" : info.SchemaName + ".") + info.TableName;
  std::vector<std::string> taken;
  thread_local std::mt19937 random(std::random_device{}());  // items may create tables at once
  for (const auto& [index, columnList] : info.IndexColumns.Entries()) {
    std::vector<std::string> columns = SplitString(columnList, ",");
    bool onKey = false;
    // An index that includes any key column is skipped.
    for (const auto& c : columns) onKey = onKey || TextToBool(info.PrimaryKeys.Value(c));
    if (onKey) continue;
    std::string name = index;
    bool endsWithTable = name.size() >= info.TableName.size() &&
                         SameText(std::string_view(name).substr(name.size() - info.TableName.size()), info.TableName);
    // Where index names are not per table (SQLite), the table's name is appended unless the name
    // already ends with it, so ix_date on two tables gives two different names.
    if (!IndexNamesPerTable() && !endsWithTable) name += "_" + info.TableName;
    name = ReplaceAll(name, " ", "");
    name = CutUtf8(name, static_cast<size_t>(GetMaxFieldNameLength()));
    name = ReplaceAll(name, ".", "_");
    // A name already used for this table, ignoring case, has its last three bytes replaced by "_"
    // and a number below 100, repeated until it is free: a second ix_orders may become ix_ord_42.
    while (name.size() > 3 && ContainsNoCase(taken, name)) {
      name = name.substr(0, name.size() - 3) + "_" + std::to_string(random() % 100);
    }
    taken.push_back(name);
    IndexNames.push_back(name);
    std::vector<std::string> quoted;
    for (const auto& c : columns) quoted.push_back(helper_->QuoteName(c));
    // Only the kind written exactly as "UNIQUE" gives a unique index.
    const bool unique = info.IndexKinds.Value(index) == "UNIQUE";
    IndexSqls.push_back(std::string("create ") + (unique ? "unique " : "") + "index " + helper_->QuoteName(name) +
                        " on " + GetQualifiedTableName() + " (" + JoinStrings(quoted, ",") + ")" +
                        (unique ? GetUniqueIndexFilter(columns) : std::string()));
  }
}

void TTableCreator::BuildSql() {
  if (tableInfo_ == nullptr) throw std::runtime_error("TTableCreator has no table structure");
  BuildColumnNames();
  MarkNotNull();
  BuildCreateSql();
  BuildIndexSqls();
}

std::string TTableCreator::GetSql() const {
  std::string text = CreateSql + kCrLf;
  for (const auto& sql : IndexSqls) text += sql + kCrLf;
  return text;
}

bool TTableCreator::Execute(const std::string& sql) {
  if (executor_ == nullptr) throw std::runtime_error("TTableCreator has no SQL executor");
  return executor_->Execute(sql);
}

bool TTableCreator::CreateTable() {
  BuildSql();
  BeforeExecute();
  // AfterExecute runs even when the statement returns false, but indexes are tried only after the
  // table was created.
  bool ok = Execute(CreateSql);
  AfterExecute();
  return ok && CreateIndexes();
}

bool TTableCreator::CreateTableOnly() {
  BuildSql();
  BeforeExecute();
  bool ok = Execute(CreateSql);
  AfterExecute();
  return ok;
}

bool TTableCreator::CreateIndexes() {
  // Each index is tried; the failures are reported together, each naming its index.
  bool ok = true;
  std::vector<std::string> failures;
  for (size_t i = 0; i < IndexSqls.size(); ++i) {
    try {
      // Execute comes first in the expression, so an earlier false result does not stop the
      // remaining indexes from running.
      ok = Execute(IndexSqls[i]) && ok;
    } catch (const std::exception& error) {
      // Falls back to the statement text when no name was recorded for it.
      const std::string& name = i < IndexNames.size() ? IndexNames[i] : IndexSqls[i];
      failures.push_back("The index " + name + " of table " + tableName_ + " was not created: " + Trim(error.what()));
    }
  }
  // Thrown only after every index has been tried. An index whose Execute returns false without
  // throwing leaves ok false but adds no message.
  if (!failures.empty()) throw std::runtime_error(JoinStrings(failures, "\n"));
  return ok;
}

std::string TTableCreator::CleanName(const std::string& raw, bool field) const {
  std::string name = Trim(raw);
  // Quotes and removed characters go before the dots are looked at, so the field "[dbo].[orders]"
  // becomes "orders".
  for (const auto& c : QuoteChars()) name = ReplaceAll(name, c, "");
  for (const auto& c : RemovedChars()) name = ReplaceAll(name, c, "");
  if (field && name.find('.') != std::string::npos) {
    // "a.b.c" is "c"; a part followed by its own singular ("items.item") is kept.
    // The parts after the last one that is not the plural of its successor are kept.
    std::vector<std::string> parts = SplitString(name, ".");
    size_t first = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      // first moves past every part that is not its successor plus an s. "a.b.c" keeps "c";
      // "order.items.item" keeps "items.item", which the replacements below turn into items_item.
      if (parts[i] != parts[i + 1] + "s") first = i + 1;
    }
    std::vector<std::string> kept(parts.begin() + static_cast<long>(first), parts.end());
    name = JoinStrings(kept, ".");
  }
  // Table names keep their dots up to here, so "dbo.orders" becomes "dbo_orders".
  for (const auto& c : ReplacedChars()) name = ReplaceAll(name, c, "_");
  for (const auto& c : WideReplacedChars()) name = ReplaceAll(name, c, "_");
  // The cut comes after the replacements so the limit holds for the final name; NormalizeName then
  // applies the kind's own rule, which does nothing in the base.
  name = CutUtf8(name, static_cast<size_t>(field ? GetMaxFieldNameLength() : GetMaxTableNameLength()));
  return NormalizeName(name);
}

std::string TTableCreator::CleanTableName(const std::string& name) const { return CleanName(name, false); }
std::string TTableCreator::CleanFieldName(const std::string& name) const { return CleanName(name, true); }

std::string TTableCreator::ValidateName(const std::string& name, int maximum, const char* what) const {
  // Length is counted in bytes; a name that is too long reports only its length, not its
  // characters.
  if (static_cast<int>(name.size()) > maximum) {
    return std::string(what) + " Name length can not > " + std::to_string(maximum) + ".";
  }
  std::string offending;
  for (const auto& list : {&RemovedChars(), &ReplacedChars()}) {
    for (const auto& c : *list) {
      // Each forbidden character found is listed once, followed by a space; quote characters are
      // not checked.
      if (name.find(c) != std::string::npos) offending += c + " ";
    }
  }
  // An empty string means the name is valid.
  if (offending.empty()) return {};
  return std::string(what) + " Name can not contain char \" " + offending + " \".";
}

std::string TTableCreator::ValidateTableName(const std::string& name) const {
  return ValidateName(name, GetMaxTableNameLength(), "Table");
}
std::string TTableCreator::ValidateFieldName(const std::string& name) const {
  return ValidateName(name, GetMaxFieldNameLength(), "Field");
}
std::string TTableCreator::ValidateIndexName(const std::string& name) const {
  return ValidateName(name, GetMaxFieldNameLength(), "Index");
}

std::unique_ptr<TDBHelper> TMsSqlTableCreator::CreateHelper() const { return std::make_unique<TMsSqlDBHelper>(); }

std::string TMsSqlTableCreator::GetDefaultClause(const TFieldInfo& field) const {
  // An N literal: a plain one would lose what the database's code page lacks.
  if (field.DefaultIsExpression) return TTableCreator::GetDefaultClause(field);
  return " DEFAULT N'" + ReplaceAll(field.DefaultValue, "'", "''") + "' ";
}

std::string TMsSqlTableCreator::GetUniqueIndexFilter(const std::vector<std::string>& columns) const {
  // SQLite's unique indexes take any number of rows with a NULL in the key; SQL Server's only
  // one, unless the index leaves such rows out.
  std::vector<std::string> nullable;
  for (const auto& column : columns) {
    // In a unique index on columns a and b where only b may be null, the filter tests b alone, so
    // every row with a null b stays out of the index.
    if (!TextToBool(TableInfo().NotNull.Value(column))) nullable.push_back(Helper().QuoteName(column) + " is not null");
  }
  return nullable.empty() ? std::string() : " where " + JoinStrings(nullable, " and ");
}

void TMsSqlTableCreator::FillTypeNames() {
  // Also sets DefaultType, which Initialize reads right after this call.
  TypeNames = {"bigint", "binary(50)", "bit", "char(255)", "datetime", "decimal(18, 2)", "float", "image", "int",
               "money", "nchar(255)", "ntext", "numeric(18, 2)", "nvarchar(255)", "nvarchar(MAX)", "real",
               "smalldatetime", "smallint", "smallmoney", "sql_variant", "text", "timestamp", "tinyint",
               "uniqueidentifier", "varbinary(50)", "varbinary(MAX)", "varchar(255)", "varchar(MAX)", "xml"};
  DefaultType = "nvarchar(255)";
}

void TMsSqlTableCreator::FillNoKeyTypes() {
  NoKeyTypes = {"binary", "image", "sql_variant", "text", "ntext", "varbinary", "xml", "varchar(MAX)", "nvarchar(MAX)"};
}

std::unique_ptr<TDBHelper> TSqliteTableCreator::CreateHelper() const { return std::make_unique<TSqliteDBHelper>(); }

void TSqliteTableCreator::FillTypeNames() {
  TypeNames = {"NVARCHAR(255)", "VARCHAR(255)", "NCHAR(255)", "CHAR(255)", "DATE", "DATETIME", "NUMERIC",
               "INTEGER", "BOOLEAN", "REAL", "TEXT", "NTEXT", "BLOB", "CLOB"};
  DefaultType = "NVARCHAR(255)";
}

void TSqliteTableCreator::FillNoKeyTypes() { NoKeyTypes = {"BLOB", "CLOB", "TEXT", "NTEXT"}; }

std::unique_ptr<TTableCreator> NewTableCreator(std::string_view kind) {
  return CheckedCast<TTableCreator>(TRttiUtil::CreateObject(GetDBClassName(kind, "TableCreator")), "TObject",
                                    "TTableCreator");
}

}  // namespace quarrow
