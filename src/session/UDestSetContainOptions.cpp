#include "session/UDestSetContainOptions.h"

#include "base/ULog.h"
#include "db/UDBDictionary.h"
#include "platform/TextUtil.h"
#include "session/ULoadTypes.h"
#include "session/USessionDatabases.h"

namespace quarrow {

std::string TDestSetContainOptions::SafeName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (c == '\\' || c == '/') c = '_';
  }
  return safe;
}

const TOptionKeys<TDestBatchDBOptions>& TDestBatchDBOptions::Keys() {
  using K = TOptionKeys<TDestBatchDBOptions>;
  static const K keys{
      K::Field(
          "LoadType", K::Member(&TDestBatchDBOptions::LoadType),
          [](const TDestBatchDBOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            ini.WriteString(section, key, options.LoadType);
          },
          // ReadLoadType knows the key ("LoadType") and names it in its errors.
          [](TDestBatchDBOptions& options, TMyIniFile& ini, std::string_view section, std::string_view) {
            options.LoadType = ReadLoadType(ini, section, kTableSetLoadTypeNumbers, "");
          }),
      K::String("UpdateKey", &TDestBatchDBOptions::UpdateKey).WrittenWhen([](const TDestBatchDBOptions& options) {
        return LoadTypeNeedsKey(options.LoadType);
      }),
  };
  return keys;
}

void TDestBatchDBOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TDestBatchDBOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TDestBatchDBOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

void TSchemaContainOptions::ContextBound() {
  SchemaOptions.BindRunContext(RunContext());
  BatchOptions.BindRunContext(RunContext());
  if (ListsTablesWhenBound) Refresh();
}

void TSchemaContainOptions::Refresh() {
  TableNames.clear();
  TDBDictionary* dictionary = TargetDictionary(RunContext());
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
  TDBDictionary* dictionary = TargetDictionary(RunContext());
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
  options.TableOptions.UpdateKey = BatchOptions.UpdateKey;
  if (LoadTypeNeedsKey(BatchOptions.LoadType) && Trim(BatchOptions.UpdateKey).empty()) {
    options.TableOptions.UpdateKey = SinglePrimaryKey(options.TableOptions.DestTable);
  }
  options.ClearFields();
  options.Refresh();
}

std::string TSchemaContainOptions::SinglePrimaryKey(const std::string& table) const {
  TDBDictionary* dictionary = TargetDictionary(RunContext());
  if (!IsOpen(dictionary)) return {};
  try {
    std::unique_ptr<TTableInfo> info = dictionary->GetTableInfo(SchemaOptions.DestSchema, table);
    return info->SinglePrimaryKey();
  } catch (const std::exception& error) {
    (RunContext() != nullptr ? RunContext()->Log() : TLog::Global()).Debug("TSchemaContainOptions.SinglePrimaryKey " + table + ": " + error.what());
    return {};
  }
}

}  // namespace quarrow
