#include "session/UDestSetContainOptions.h"

#include "platform/TextUtil.h"
#include "session/USessionDatabases.h"

namespace quarrow {

std::string TDestSetContainOptions::SafeName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (c == '\\' || c == '/') c = '_';
  }
  return safe;
}

void TDestBatchDBOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  ini.WriteString(section, "LoadType", LoadType);
}

void TDestBatchDBOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  std::string value = ini.ReadString(section, "LoadType", "");
  if (value == "0") {
    LoadType = "Replace";
  } else if (value == "1") {
    LoadType = "Append";
  } else {
    LoadType = value;
  }
}

bool TDestBatchDBOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && LoadType == o->LoadType;
}

TSchemaContainOptions::TSchemaContainOptions() { Refresh(); }

void TSchemaContainOptions::Refresh() {
  TableNames.clear();
  TDBDictionary* dictionary = TargetDictionary();
  if (IsOpen(dictionary)) TableNames = dictionary->GetTableNames(SchemaOptions.DestSchema);
}

void TSchemaContainOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  SchemaOptions.SaveToIni(ini, section);
  BatchOptions.SaveToIni(ini, section);
}

void TSchemaContainOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  SchemaOptions.LoadFromIni(ini, section);
  BatchOptions.LoadFromIni(ini, section);
}

bool TSchemaContainOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && SchemaOptions.Equals(o->SchemaOptions) && BatchOptions.Equals(o->BatchOptions);
}

std::string TSchemaContainOptions::Describe() const {
  if (!SchemaOptions.DestSchema.empty()) return SchemaOptions.DestSchema;
  TDBDictionary* dictionary = TargetDictionary();
  return dictionary ? dictionary->GetDatabaseName() : std::string();
}

bool TSchemaContainOptions::IsMissing(std::string_view name) const {
  for (const auto& table : TableNames) {
    if (SameText(table, name)) return false;
  }
  return true;
}

void TSchemaContainOptions::ConfigureItem(TTableDestOptions& options, std::string_view destName) {
  options.SchemaOptions.DestSchema = SchemaOptions.DestSchema;
  options.TableOptions.DestSchema = SchemaOptions.DestSchema;
  options.TableOptions.DestTable = SafeName(destName);
  options.TableOptions.LoadType = BatchOptions.LoadType;
  options.ClearFields();
  options.Refresh();
}

}  // namespace quarrow
