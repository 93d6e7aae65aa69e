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

void TFieldsMapStringTranslator::MapByNames(const std::vector<std::string>& destFields, TSourceOptions& source,
                                            TDestOptions& dest) {
  source.ClearSelection();
  dest.ClearFields();
  for (size_t i = 0; i < source.OriginColumnNames.size(); ++i) {
    const std::string& column = source.OriginColumnNames[i];
    for (const auto& field : destFields) {
      if (!SameText(field, column)) continue;
      source.AddSelectedColumn(static_cast<int>(i), column);
      dest.AddFieldChecked({field, "auto detect", "", false});
      break;
    }
  }
}

}  // namespace quarrow
