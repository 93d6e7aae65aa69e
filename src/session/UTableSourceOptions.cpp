#include "session/UTableSourceOptions.h"

#include "db/UDBObjectFactory.h"
#include "engine/UDBTableStruct.h"
#include "platform/TextUtil.h"
#include "session/USessionDatabases.h"
#include "session/USessionKeys.h"

namespace quarrow {

void TSourceSchemaOptions::ContextBound() {
  if (TDBDictionary* dictionary = SourceDictionary(RunContext())) {
    SourceSchema = dictionary->SelectedSchema.empty() ? dictionary->GetDefaultSchema() : dictionary->SelectedSchema;
  }
  RebuildTableNames();
}

void TSourceSchemaOptions::RebuildTableNames() {
  TableNames.clear();
  TDBDictionary* dictionary = SourceDictionary(RunContext());
  if (!ListsTables || !IsOpen(dictionary)) return;
  TableNames = dictionary->GetTableNames(SourceSchema);
  if (ShowViews) {
    for (auto& view : dictionary->GetViewNames(SourceSchema)) TableNames.push_back(std::move(view));
  }
}

const TOptionKeys<TSourceSchemaOptions>& TSourceSchemaOptions::Keys() {
  using K = TOptionKeys<TSourceSchemaOptions>;
  static const K keys{
      K::StringOrOlder("SourceSchema", "Schema", &TSourceSchemaOptions::SourceSchema),
      K::Bool("ShowViews", &TSourceSchemaOptions::ShowViews),
  };
  return keys;
}

void TSourceSchemaOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TSourceSchemaOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  Keys().Load(*this, ini, section);
  RebuildTableNames();
}

bool TSourceSchemaOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

const TOptionKeys<TSourceTableOptions>& TSourceTableOptions::Keys() {
  using K = TOptionKeys<TSourceTableOptions>;
  static const K keys{K::StringOrOlder("SourceTable", "Table", &TSourceTableOptions::SourceTable)};
  return keys;
}

void TSourceTableOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TSourceTableOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TSourceTableOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

TTableSourceOptions::TTableSourceOptions() {
  SetSchema(SchemaOptions.SourceSchema);
  CreateSourceObjects();
}

void TTableSourceOptions::ContextBound() {
  SchemaOptions.BindRunContext(RunContext());
  TableOptions.BindRunContext(RunContext());
  SetSchema(SchemaOptions.SourceSchema);
  CreateSourceObjects();
  helper_.reset();
  if (TDBObjectFactory* factory = SourceDBFactory(RunContext())) {
    helper_ = TDBObjectFactory::CreateDBHelper(factory->GetDBType());
  }
}

std::string TTableSourceOptions::QualifiedTableName() const {
  const std::string& schema = SchemaOptions.SourceSchema;
  const std::string& table = TableOptions.SourceTable;
  if (!helper_) return Trim(schema).empty() ? table : schema + "." + table;
  return helper_->QualifiedName(schema, table);
}

std::string TTableSourceOptions::BuildSelectSql() const {
  std::vector<std::string> names = SelectedOriginNames();
  std::string columns;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) columns += ",";
    columns += helper_ ? helper_->QuoteName(names[i]) : names[i];
  }
  return "select " + columns + " from " + QualifiedTableName();
}

void TTableSourceOptions::PrepareSampleReader() {
  TDBReader& reader = Reader();
  reader.SourceType = "Table";
  reader.SchemaName = SchemaOptions.SourceSchema;
  reader.TableName = TableOptions.SourceTable;
  reader.Sql = "select * from " + QualifiedTableName();
  ItemName = TableOptions.SourceTable;
  NewTableName = TableOptions.SourceTable;
}

void TTableSourceOptions::PrepareDataReader() {
  PrepareSampleReader();
  Reader().Sql = BuildSelectSql();
  Reader().FieldNames.clear();
}

void TTableSourceOptions::BuildTableStruct() {
  auto& structure = dynamic_cast<TDBTableStruct&>(TableStruct());
  structure.Reset();
  structure.SchemaName = SchemaOptions.SourceSchema;
  structure.TableName = TableOptions.SourceTable;
  structure.FillStruct();
  if (!OriginColumnNames.empty()) structure.SetFieldNames(SelectedOriginNames());
}

void TTableSourceOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  TSourceOptions::SaveToIni(ini, section);
  SchemaOptions.SaveToIni(ini, section);
  TableOptions.SaveToIni(ini, section);
}

void TTableSourceOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  TSourceOptions::LoadFromIni(ini, section);
  SchemaOptions.LoadFromIni(ini, section);
  TableOptions.LoadFromIni(ini, section);
  SetSchema(SchemaOptions.SourceSchema);
  SetItemName(TableOptions.SourceTable);
  // Sessions of the unload configurations name their columns in a comma list.
  LegacyFields = false;
  if (SameText(section, "Unload") && SelectedColumnNames.empty()) {
    std::string fields = ini.ReadString(section, "SelectedFields", "");
    if (fields.empty()) {
      fields = ini.ReadString(section, "UnloadFields", "");
      LegacyFields = true;
    }
    for (const std::string& field : SplitString(fields, ",")) {
      if (fields.empty()) break;
      SelectedColumnNames.push_back(ReplaceAll(field, "\"", ""));
    }
  }
}

bool TTableSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && TSourceOptions::Equals(other) && SchemaOptions.Equals(o->SchemaOptions) &&
         TableOptions.Equals(o->TableOptions);
}

std::string TTableSourceOptions::SourceDescription() const {
  std::string table = TableOptions.SourceTable;
  if (!Trim(SchemaOptions.SourceSchema).empty()) table = SchemaOptions.SourceSchema + "." + table;
  return "DB: " + SourceLogonDescription + ", Table: " + table;
}

std::string TTableSourceOptions::ShortName() const { return Trim(TableOptions.SourceTable); }

void TTableSourceOptions::SetItemName(std::string_view name) {
  // `name` may be one of the fields assigned here (LoadFromIni passes SourceTable): copy it first.
  const std::string copy(name);
  TableOptions.SourceTable = copy;
  ItemName = copy;
  NewTableName = copy;
}

std::vector<std::string> TTableSourceOptions::SelectedOriginNames() const {
  return LegacyFields ? SelectedColumnNames : TSourceOptions::SelectedOriginNames();
}

void TTableSourceOptions::SetSchema(std::string_view schema) {
  SchemaOptions.SourceSchema = std::string(schema);
  TableOptions.SourceSchema = std::string(schema);
  TableOptions.ShowViews = SchemaOptions.ShowViews;
}

}  // namespace quarrow
