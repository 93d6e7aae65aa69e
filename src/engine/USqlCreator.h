#pragma once
// Everything the writers send for one destination table: the row statement for the load type
// (INSERT, UPDATE or upsert), the statements that empty the table, one parameter name and value
// expression per field, and how a source text becomes a bound value or a SQL literal.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/UObject.h"
#include "db/UDBHelper.h"
#include "engine/UTableStruct.h"
#include "engine/UValueConverter.h"

namespace quarrow {

class TSqlCreator : public TObject {
 public:
  // Source texts that are not UTF-8 are read as Windows-1252 instead of failing their row; taken
  // by the next settling of the columns.
  bool InvalidTextAsCp1252 = false;

  TSqlCreator();
  ~TSqlCreator() override;

  std::vector<std::string> ParamNames;
  std::vector<std::string> ValueExprs;
  std::set<std::string> SourceNumberColumns;
  // Per source column: it delivers bytes as hexadecimal text (declared binary/varbinary).
  std::vector<bool> HexSourceColumns;
  void SetHexSourceColumns(const TTableStruct& source);
  bool HasBinaryLob = false;

  void SetTableStruct(TTableStruct* structure);
  TTableStruct& Struct() const;
  // SQL-file output: date formats and number fields from the samples.
  void ReadSample(const TSampleRows& samples);
  void SetSourceFieldKinds(const std::map<std::string, TFieldType>& kinds);

  void Prepare();
  // After Prepare: the value rules of the structure's columns taken again (a destination shared by
  // several tables reads each table by its own samples). The statements stay as prepared.
  void SettleValueRules() { SetUpValues(); }
  std::string CreateWriteSql();
  std::string CreateInsertSql() const;
  // The value expression of field `index` with its parameter replaced by `columnExpr` (a column
  // of another table), so that a value sent elsewhere is converted exactly as the row statement
  // converts its parameter.
  std::string ValueExprOver(size_t index, const std::string& columnExpr) const;
  // The destination fields, quoted, as a statement lists them.
  std::string FieldList() const;
  // Position of the update key among the fields; raises when the fields lack it.
  size_t UpdateKeyIndex() const;
  std::string CreateParamInsertSql();
  std::string CreateUpdateSql() const;
  std::string CreateUpsertSql() const;
  std::string TruncateSql() const { return "truncate table " + QualifiedTableName(); }
  std::string DeleteSql() const { return "delete from " + QualifiedTableName(); }
  std::string QualifiedTableName() const;
  std::string QuoteField(const std::string& name) const { return helper_->QuoteName(name); }
  const std::string& ParamName(size_t index) const { return ParamNames.at(index); }
  TFieldType FieldKind(size_t index) const;

  bool IsDateColumn(size_t index) const { return HasClass(index, kDateColumn); }
  bool IsNumberColumn(size_t index) const { return HasClass(index, kNumberColumn); }
  bool IsLobColumn(size_t index) const { return HasClass(index, kLobColumn); }
  bool HasLobColumns() const;
  bool HasDataType(const std::string& typeText) const;

  // The value equals the column's NULLIF text, letter case ignored.
  bool IsNullMarker(size_t index, std::string_view value) const;
  // How values of column `index` are converted (after Prepare).
  TValueClass ValueClass(size_t index) const { return values_.Column(index).valueClass; }
  // The value column `index` gets for a source text (after Prepare); raises with a plain message
  // when the column cannot take the text. `out` keeps its buffer from row to row.
  void ConvertValue(size_t index, std::string_view text, TParamValue& out) { values_.Convert(index, text, out); }
  // The statement with the column's parameter replaced by the value as a literal.
  virtual std::string SubstituteLiteral(const std::string& statement, size_t index, std::string_view value);
  // The statement with the column's whole value expression replaced by null.
  std::string SubstituteNull(const std::string& statement, size_t index) const;

  // Date columns are those with a date format (after the formats were settled from samples).
  void MarkDateColumnsFromFormats();

 private:
  const std::string& Field(size_t index) const { return Struct().FieldNames.at(index); }
  void MakeParamNames();
  void ClassifyColumns();
  void MakeValueExprs();
  std::string TypedExpr(size_t index) const;
  std::string DateValueExpr(size_t index) const;

  // The converter's columns: classes, NULLIF texts and what the samples settled.
  void SetUpValues();
  // A quoted text literal that keeps every character of `text`.
  std::string TextLiteral(std::string_view text, bool unicode) const;

  TTableStruct* struct_ = nullptr;
  std::unique_ptr<TDBHelper> helper_;
  TValueConverter values_;
  TParamValue literal_;  // a value on its way into a SQL-file statement
  // The classes and NULLIF texts of the columns, by position: settled once per run, so the
  // per-value questions are index lookups.
  enum ColumnClass : uint8_t { kDateColumn = 1, kNumberColumn = 2, kLobColumn = 4 };
  bool HasClass(size_t index, uint8_t columnClass) const {
    return index < columnClasses_.size() && (columnClasses_[index] & columnClass) != 0;
  }
  std::vector<uint8_t> columnClasses_;
  std::vector<std::optional<std::string>> nullIfs_;
};

}  // namespace quarrow
