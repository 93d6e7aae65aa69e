#include "session/UFieldsMapStringTranslator.h"

#include "platform/TextUtil.h"

namespace quarrow {

std::string TFieldsMapStringTranslator::ToMapString(const TSourceOptions& source, const TDestOptions& dest) {
  std::vector<std::string> entries;
  entries.reserve(source.OriginColumnNames.size());
  for (size_t k = 0; k < source.OriginColumnNames.size(); ++k) {
    const std::string& column = source.OriginColumnNames[k];
    if (source.IsColumnSelected(static_cast<int>(k))) {
      entries.push_back("-1;" + column + ";" + dest.FieldName(k) + ";" + dest.FieldDateFormat(k) + ";0");
    } else {
      entries.push_back("0;" + column + ";;;0");
    }
  }
  return JoinStrings(entries, "|");
}

void TFieldsMapStringTranslator::FromMapString(std::string_view text, TSourceOptions& source, TDestOptions& dest) {
  source.ClearSelection();
  dest.ClearFields();
  std::vector<std::string> entries = SplitString(text, "|");
  for (size_t k = 0; k < entries.size(); ++k) {
    std::vector<std::string> parts = SplitString(entries[k], ";");
    if (!StrToBool(parts[0])) continue;
    TDestItemInfo info;
    info.Name = parts.size() > 2 ? parts[2] : "";
    info.DateFormat = parts.size() > 3 ? parts[3] : "";
    info.Flag = parts.size() > 4 && StrToBool(parts[4]);
    source.AddSelectedColumn(static_cast<int>(k), parts.size() > 1 ? parts[1] : "");
    dest.AddFieldChecked(info);
  }
}

const std::string* TFieldsMapStringTranslator::DestFieldFor(const std::vector<std::string>& destFields,
                                                            const std::vector<std::string>& columns, size_t index) {
  auto find = [&](const std::string& name, bool ignoreCase) -> const std::string* {
    for (const auto& field : destFields) {
      if (ignoreCase ? SameText(field, name) : field == name) return &field;
    }
    return nullptr;
  };
  std::string name = Trim(columns[index]);
  std::string flattened = name;
  for (char& c : flattened) {
    if (c == '.' || c == ':' || c == '\\' || c == '/') c = '_';
  }
  // Exact name, then with path separators flattened, then without regard to letter case (as
  // SQL Server compares names), then the column at the same position when the counts agree.
  const std::string* field = find(name, false);
  if (field == nullptr) field = find(flattened, false);
  if (field == nullptr) field = find(name, true);
  if (field == nullptr) field = find(flattened, true);
  if (field == nullptr && destFields.size() == columns.size()) field = &destFields[index];
  return field;
}

void TFieldsMapStringTranslator::MapByNames(const std::vector<std::string>& destFields, TSourceOptions& source,
                                            TDestOptions& dest) {
  source.ClearSelection();
  dest.ClearFields();
  const auto& columns = source.OriginColumnNames;
  if (destFields.empty() || columns.empty()) return;
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string* field = DestFieldFor(destFields, columns, i);
    if (field == nullptr) continue;
    source.AddSelectedColumn(static_cast<int>(i), columns[i]);
    // No NULLIF text: a text that reads NULL is text; only the user may say otherwise.
    dest.AddFieldChecked({*field, "auto detect", "", false});
  }
}

}  // namespace quarrow
