#include "session/USourceOptions.h"

#include <algorithm>
#include <stdexcept>

#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

void TSourceOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  std::vector<std::string> oneBased;
  oneBased.reserve(SelectedColumns.size());
  for (int index : SelectedIndexes()) oneBased.push_back(std::to_string(index + 1));
  ini.WriteString(section, "Columns", JoinPipeList(oneBased));
  ini.WriteString(section, "SelectedColumnNames", JoinPipeList(SelectedColumnNames));
  ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  SelectedColumns.clear();
  for (const std::string& entry : SplitPipeList(ini.ReadString(section, "Columns", ""))) {
    int oneBased = 0;
    try {
      oneBased = StrToInt(entry);
    } catch (const std::exception& error) {
      RaiseSessionKeyError(ini, "Columns", error.what());
    }
    SelectedColumns.push_back(std::to_string(oneBased - 1));
  }
  SelectedColumnNames = SplitPipeList(ini.ReadString(section, "SelectedColumnNames", ""));
  MapColumns = ini.ReadBool(section, "MapColumns", false);
}

bool TSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = dynamic_cast<const TSourceOptions*>(&other);
  return o && typeid(*this) == typeid(other) && SelectedColumns == o->SelectedColumns &&
         SelectedColumnNames == o->SelectedColumnNames && MapColumns == o->MapColumns;
}

std::string TSourceOptions::Describe() const {
  return TDataConvertModel::Describe() + "\r\nSource:" + SourceDescription();
}

std::vector<int> TSourceOptions::SelectedIndexes() const {
  std::vector<int> indexes;
  indexes.reserve(SelectedColumns.size());
  for (const std::string& text : SelectedColumns) indexes.push_back(StrToInt(text));
  return indexes;
}

std::vector<std::string> TSourceOptions::SelectedOriginNames() const {
  std::vector<std::string> names;
  for (int index : SelectedIndexes()) {
    if (index >= 0 && index < OriginColumnCount()) names.push_back(OriginColumnNames[static_cast<size_t>(index)]);
  }
  return names;
}

void TSourceOptions::ValidateSelection() {
  for (int index : SelectedIndexes()) {
    if (index > OriginColumnCount() - 1) {
      SelectedColumns.clear();
      return;
    }
  }
}

void TSourceOptions::SelectAllWhenEmpty() {
  if (!SelectedColumns.empty()) return;
  for (int i = 0; i < OriginColumnCount(); ++i) SelectedColumns.push_back(std::to_string(i));
  SelectedColumnNames = OriginColumnNames;
}

bool TSourceOptions::AllColumnsSelected() const {
  if (CanCompareByNames() && !SelectedColumnNames.empty()) {
    return Trim(JoinStrings(SelectedColumnNames, "\r\n")) == Trim(JoinStrings(OriginColumnNames, "\r\n"));
  }
  return SelectedColumnCount() == OriginColumnCount();
}

int TSourceOptions::IndexOfOriginColumn(std::string_view name) const {
  for (size_t i = 0; i < OriginColumnNames.size(); ++i) {
    if (SameText(OriginColumnNames[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> TSourceOptions::ColumnMapByNames() const {
  std::vector<int> map;
  map.reserve(SelectedColumnNames.size());
  for (const std::string& name : SelectedColumnNames) map.push_back(IndexOfOriginColumn(name));
  return map;
}

void TSourceOptions::ClearSelection() {
  SelectedColumns.clear();
  SelectedColumnNames.clear();
}

void TSourceOptions::AddSelectedColumn(int index, std::string_view name) {
  SelectedColumns.push_back(std::to_string(index));
  SelectedColumnNames.emplace_back(name);
}

int TSourceOptions::SelectionPosition(int index) const {
  auto it = std::find(SelectedColumns.begin(), SelectedColumns.end(), std::to_string(index));
  return it == SelectedColumns.end() ? -1 : static_cast<int>(it - SelectedColumns.begin());
}

}  // namespace quarrow
