#pragma once
// One table as the conversion engine needs it: its fields in write order with their kinds and
// SQL types, per field the date format and the text that means NULL, and the destination's load
// type and update key. "auto detect" date formats are settled from the source's sample rows.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/UObject.h"
#include "db/UFieldTypes.h"
#include "db/UTableInfo.h"
#include "engine/UDateFormatParser.h"
#include "engine/UNumberFormatParser.h"

namespace quarrow {

using TSampleRows = std::vector<std::vector<std::string>>;

class TTableStruct : public TObject {
 public:
  TTableStruct();

  std::string DBKind;
  TNameValueList DateFormats;
  TNameValueList NullValues;
  std::vector<std::string> NumberFields;
  std::vector<std::string> AllFieldNames;
  TNameValueList DBTypes;
  std::map<std::string, TFieldType> FieldKinds;
  std::vector<std::string> FieldNames;
  std::string SchemaName;
  std::string TableName;
  std::string LoadType = "Replace";
  std::string UpdateKey;
  // What each field's sample values settled for this run, by field name: how its dates are read
  // (date fields) and its decimal mark (every field).
  std::map<std::string, TDateColumnRule> DateRules;
  std::map<std::string, TDecimalMark> DecimalMarks;

  TDateFormatParser& DateParser() { return *dateParser_; }

  void Reset();
  // A different kind brings the date parser of that kind (the base parser for an empty kind).
  void SetDBKind(const std::string& kind);
  void SetFieldNames(const std::vector<std::string>& names) { FieldNames = names; }
  // "name=kind" over FieldNames, for the log.
  std::vector<std::string> FieldKindNames() const;
  TFieldType FieldKind(const std::string& name) const;
  bool IsDateField(const std::string& name) const { return IsDateKind(FieldKind(name)); }
  bool HasAutoDetect() const;
  // Replaces every "auto detect" date format by the format the samples show, and settles each
  // field's date rule and decimal mark from them.
  void ReadSourceSample(const TSampleRows& samples);
  // For SQL-file output: date formats and number fields from the samples alone.
  void ReadSourceSampleForToFile(const TSampleRows& samples);

 private:
  // Position of a field among FieldNames, checked against the sample's columns.
  size_t SampleColumn(const std::string& field, const TSampleRows& samples, const char* operation) const;
  // The date rules of the date fields and the decimal marks of all fields.
  void SettleColumns(const TSampleRows& samples);

  std::unique_ptr<TDateFormatParser> dateParser_;
};

}  // namespace quarrow
