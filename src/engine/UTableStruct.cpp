#include "engine/UTableStruct.h"

#include <charconv>
#include <stdexcept>

#include "engine/UDBConvertObjectFactory.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// A number in the notation SQL understands (sign, digits, point, exponent), whatever the locale.
bool IsPlainNumber(std::string_view text) {
  std::string_view t = TrimView(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

}  // namespace

TTableStruct::TTableStruct() : dateParser_(std::make_unique<TDateFormatParser>()) {}

void TTableStruct::Reset() {
  SchemaName.clear();
  TableName.clear();
  UpdateKey.clear();
  LoadType = "Replace";
  DateFormats.Clear();
  NullValues.Clear();
  NumberFields.clear();
  DateRules.clear();
  DecimalMarks.clear();
  AllFieldNames.clear();
  DBTypes.Clear();
  FieldKinds.clear();
  FieldNames.clear();
}

void TTableStruct::SetDBKind(const std::string& kind) {
  if (kind == DBKind) return;
  DBKind = kind;
  dateParser_ = kind.empty() ? std::make_unique<TDateFormatParser>() : TDBConvertObjectFactory::CreateDateFormatParser(kind);
}

std::vector<std::string> TTableStruct::FieldKindNames() const {
  std::vector<std::string> entries;
  for (const auto& name : FieldNames) entries.push_back(name + "=" + std::string(FieldTypeName(FieldKind(name))));
  return entries;
}

TFieldType TTableStruct::FieldKind(const std::string& name) const {
  auto it = FieldKinds.find(name);
  if (it != FieldKinds.end()) return it->second;
  for (const auto& [field, kind] : FieldKinds) {
    if (SameText(field, name)) return kind;
  }
  return TFieldType::Unknown;
}

bool TTableStruct::HasAutoDetect() const {
  for (const auto& entry : DateFormats.Entries()) {
    if (SameText(entry.second, "auto detect")) return true;
  }
  return false;
}

size_t TTableStruct::SampleColumn(const std::string& field, const TSampleRows& samples, const char* operation) const {
  size_t index = FieldNames.size();
  for (size_t i = 0; i < FieldNames.size(); ++i) {
    if (SameText(FieldNames[i], field)) {
      index = i;
      break;
    }
  }
  size_t columns = samples.front().size();
  if (index >= columns) {
    throw std::runtime_error(std::string("TTableStruct.") + operation + ", FieldName: " + field +
                             " FieldIndex: " + std::to_string(index) + " > " + " Source Column Count: " +
                             std::to_string(columns) + " - 1");
  }
  return index;
}

void TTableStruct::SettleColumns(const TSampleRows& samples) {
  DateRules.clear();
  DecimalMarks.clear();
  if (samples.empty()) return;
  const size_t columns = samples.front().size();
  std::vector<std::string_view> values;
  for (size_t i = 0; i < FieldNames.size() && i < columns; ++i) {
    const std::string& field = FieldNames[i];
    if (IsDateField(field) || DateFormats.Has(field)) DateRules[field] = dateParser_->SampleColumn(samples, i).rule;
    values.clear();
    for (const auto& row : samples) {
      if (i < row.size()) values.push_back(row[i]);
    }
    DecimalMarks[field] = TNumberFormatParser::ColumnMark(values);
  }
}

void TTableStruct::ReadSourceSample(const TSampleRows& samples) {
  SettleColumns(samples);
  if (DateFormats.Count() == 0 || samples.empty()) return;
  for (const auto& [field, format] : DateFormats.Entries()) {
    if (!SameText(format, "auto detect")) continue;
    size_t column = SampleColumn(field, samples, "ReadSourceSample");
    DateFormats.Set(field, dateParser_->DetectColumnFormat(samples, column));
  }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& samples) {
  if (samples.empty()) return;
  DateFormats.Clear();
  NumberFields.clear();
  for (const auto& field : FieldNames) {
    size_t column = SampleColumn(field, samples, "ReadSourceSampleForToFile");
    std::string raw = dateParser_->DetectColumnFormatRaw(samples, column);
    std::string upper = UpperCase(raw);
    if (upper != "CANNOT DETECT" && upper.find("EXCEL") == std::string::npos && raw != "yyyymm" && raw != "yymmdd") {
      DateFormats.Set(field, dateParser_->DisplayForm(raw));
      continue;
    }
    bool any = false;
    bool allNumbers = true;
    for (const auto& row : samples) {
      if (column >= row.size()) continue;
      const std::string& value = row[column];
      if (value.empty() || SameText(value, "N/A")) continue;
      any = true;
      if (!IsPlainNumber(value)) {
        allNumbers = false;
        break;
      }
    }
    if (any && allNumbers) NumberFields.push_back(field);
  }
  SettleColumns(samples);
}

}  // namespace quarrow
