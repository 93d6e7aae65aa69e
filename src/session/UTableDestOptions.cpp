#include "session/UTableDestOptions.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "platform/TextUtil.h"
#include "session/ULoadTypes.h"
#include "session/USessionDatabases.h"
#include "session/USessionKeys.h"

namespace quarrow {

void TDestSchemaOptions::ContextBound() {
  if (!DestSchema.empty()) return;
  if (TDBDictionary* dictionary = TargetDictionary(RunContext())) DestSchema = dictionary->GetDefaultSchema();
}

TTableDestOptions::TTableDestOptions() : sqlWriter_(std::make_unique<TSqlWriter>()) {}

void TTableDestOptions::ContextBound() {
  TRunContext* context = RunContext();
  SchemaOptions.BindRunContext(context);
  TableOptions.BindRunContext(context);
  TableOptions.DestSchema = SchemaOptions.DestSchema;
  tableStruct_.SetObjectFactory(TargetDBFactory(context));
  tableStruct_.Log = context != nullptr ? &context->Log() : nullptr;
  dbWriter_.reset();
  if (TDBConvertObjectFactory* factory = TargetConvertFactory(context)) {
    dbWriter_ = factory->CreateWriter(context->Settings, &context->Log());
  }
  sqlWriter_->SqlCreator().InvalidTextAsCp1252 = context != nullptr && context->Settings.InvalidTextAsCp1252;
}

TTableDestOptions::~TTableDestOptions() = default;

void TTableDestOptions::PrepareWriter() {
  if (!structError_.empty() && tableStruct_.AllFieldNames.empty() && Trim(TableOptions.SaveToSqlFile).empty()) {
    throw std::runtime_error(structError_);
  }
  if (!tableStruct_.AllFieldNames.empty()) {
    // A mapped field the table lacks would fail every row; the item fails once, before the first.
    for (const auto& name : tableStruct_.FieldNames) {
      bool found = false;
      for (const auto& column : tableStruct_.AllFieldNames) found = found || SameText(column, name);
      if (!found) {
        throw std::runtime_error("The destination table " + ShortName() + " has no column \"" + name + "\"");
      }
    }
  }
  CheckUpdateKey();
  if (!Trim(TableOptions.SaveToSqlFile).empty()) {
    sqlWriter_->SetFileName(TableOptions.SaveToSqlFile);
    sqlWriter_->SetEncoding(TableOptions.SqlToSqlEncoding);
    sqlWriter_->SetTableStruct(&tableStruct_);
    dataWriter_ = sqlWriter_.get();
    return;
  }
  if (!dbWriter_) throw std::runtime_error("No target database to write " + DestDescription() + " into");
  dbWriter_->SetTableStruct(&tableStruct_);
  dataWriter_ = dbWriter_.get();
}

void TTableDestOptions::CheckUpdateKey() const {
  const std::string load = LowerCase(TableOptions.LoadType);
  if (load != "update" && load != "upsert") return;
  // Without a key the row statement would change every row of the table.
  const std::string& key = TableOptions.UpdateKey;
  if (Trim(key).empty()) {
    throw std::runtime_error("Load type " + TableOptions.LoadType + " needs an update key: UpdateKey is empty");
  }
  for (const auto& name : tableStruct_.FieldNames) {
    if (SameText(name, key)) return;
  }
  throw std::runtime_error("The update key \"" + key + "\" is not one of the destination fields of " + ShortName());
}

const TOptionKeys<TDestSchemaOptions>& TDestSchemaOptions::Keys() {
  using K = TOptionKeys<TDestSchemaOptions>;
  static const K keys{K::StringOrOlder("DestSchema", "Schema", &TDestSchemaOptions::DestSchema)};
  return keys;
}

void TDestSchemaOptions::SaveToIni(TMyIniFile& ini, std::string_view section) { Keys().Save(*this, ini, section); }

void TDestSchemaOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TDestSchemaOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

const TOptionKeys<TDestTableOptions>& TDestTableOptions::Keys() {
  using K = TOptionKeys<TDestTableOptions>;
  static const K keys{
      K::StringOrOlder("DestTable", "Table", &TDestTableOptions::DestTable),
      K::Field(
          "LoadType", K::Member(&TDestTableOptions::LoadType),
          [](const TDestTableOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            // The numbers older versions read where there is one; the word otherwise ("Struct Only").
            std::string stored = options.LoadType;
            for (const TLoadTypeNumber& entry : kTableLoadTypeNumbers) {
              if (options.LoadType == entry.Name) stored = entry.Number;
            }
            ini.WriteString(section, key, stored);
          },
          // ReadLoadType knows the key ("LoadType") and names it in its errors.
          [](TDestTableOptions& options, TMyIniFile& ini, std::string_view section, std::string_view) {
            options.LoadType = ReadLoadType(ini, section, kTableLoadTypeNumbers, "Append");
          }),
      K::String("UpdateKey", &TDestTableOptions::UpdateKey).WrittenWhen([](const TDestTableOptions& options) {
        return LoadTypeNeedsKey(options.LoadType);
      }),
      K::String("SaveToSqlFile", &TDestTableOptions::SaveToSqlFile),
      K::String("SqlToSqlEncoding", &TDestTableOptions::SqlToSqlEncoding),
  };
  return keys;
}

void TDestTableOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  // A type never chosen is saved as "Replace", in the object too, so that the saved session
  // compares equal to its file.
  if (LoadType.empty()) LoadType = "Replace";
  Keys().Save(*this, ini, section);
}

void TDestTableOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) { Keys().Load(*this, ini, section); }

bool TDestTableOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && Keys().Same(*this, *o);
}

const TOptionKeys<TTableDestOptions>& TTableDestOptions::Keys() {
  using K = TOptionKeys<TTableDestOptions>;
  static const K keys{
      K::Field(
          "DestFields",
          [](auto& options) { return std::tie(options.DestFieldNames, options.DateFormats, options.NullValues); },
          [](const TTableDestOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            for (size_t k = 0; k < options.FieldCount(); ++k) {
              RequireListableName(ini, key, options.FieldName(k), "|;");
            }
            ini.WriteString(section, key, options.FieldListText());
          },
          [](TTableDestOptions& options, TMyIniFile& ini, std::string_view section, std::string_view key) {
            // Older files call the list "Fields".
            std::string_view listKey = key;
            std::string text = ini.ReadString(section, listKey, "");
            if (text.empty()) {
              listKey = "Fields";
              text = ini.ReadString(section, listKey, "");
            }
            if (!text.empty()) options.ParseFieldList(ini, listKey, text);
          }),
  };
  return keys;
}

void TTableDestOptions::SaveToIni(TMyIniFile& ini, std::string_view section) {
  SchemaOptions.SaveToIni(ini, section);
  TableOptions.SaveToIni(ini, section);
  Keys().Save(*this, ini, section);
}

void TTableDestOptions::LoadFromIni(TMyIniFile& ini, std::string_view section) {
  SchemaOptions.LoadFromIni(ini, section);
  TableOptions.LoadFromIni(ini, section);
  TableOptions.DestSchema = SchemaOptions.DestSchema;
  Keys().Load(*this, ini, section);
}

std::string TTableDestOptions::FieldListText() const {
  std::vector<std::string> entries;
  entries.reserve(FieldCount());
  for (size_t k = 0; k < FieldCount(); ++k) {
    entries.push_back(FieldName(k) + ";" + tableStruct_.DBTypes.Value(FieldName(k)) + ";" + FieldDateFormat(k) + ";" +
                      FieldNullIf(k));
  }
  return JoinPipeList(entries);
}

void TTableDestOptions::ParseFieldList(const TMyIniFile& ini, std::string_view key, std::string_view text) {
  // Older files separate the parts by ",", "#" or "*" where no ";" occurs.
  std::string separator = ";";
  if (text.find(';') == std::string_view::npos) {
    for (const char* candidate : {",", "#", "*"}) {
      if (text.find(candidate) != std::string_view::npos) {
        separator = candidate;
        break;
      }
    }
  }
  for (const std::string& entry : SplitPipeList(text)) {
    std::vector<std::string> parts = SplitString(entry, separator);
    if (parts.size() < 3) {
      RaiseSessionKeyError(ini, key, "TTableDestOptions.LoadFromFile, Parse Fields Error. Entry \"" + entry + "\" has fewer than 3 parts.");
    }
    TDestItemInfo info;
    info.Name = parts[0];
    if (parts.size() == 3) {
      info.NullIf = parts[2];
    } else {
      info.DateFormat = parts[2];
      info.NullIf = parts[3];
    }
    AddField(info);
  }
}

bool TTableDestOptions::Equals(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o && SchemaOptions.Equals(o->SchemaOptions) && TableOptions.Equals(o->TableOptions) &&
         Keys().Same(*this, *o);
}

std::string TTableDestOptions::DestDescription() const {
  std::string table = TableOptions.DestTable;
  if (!Trim(SchemaOptions.DestSchema).empty()) table = SchemaOptions.DestSchema + "." + table;
  return "DB: " + TargetLogonDescription + ", Table: " + table;
}

std::vector<std::string> TTableDestOptions::AllFieldNames() const { return tableStruct_.AllFieldNames; }

void TTableDestOptions::BuildTableStruct() {
  tableStruct_.Reset();
  if (Trim(TableOptions.DestTable).empty()) return;
  tableStruct_.SchemaName = SchemaOptions.DestSchema;
  tableStruct_.TableName = TableOptions.DestTable;
  tableStruct_.LoadType = TableOptions.LoadType;
  tableStruct_.UpdateKey = TableOptions.UpdateKey;
  TDBObjectFactory* factory = tableStruct_.ObjectFactory();
  structError_.clear();
  if (factory != nullptr && factory->GetConnection().Connected()) {
    try {
      tableStruct_.FillStruct();
    } catch (const std::exception& error) {
      // A table that does not exist (yet) leaves the structure without fields; a conversion
      // into it fails with this message.
      structError_ = error.what();
      (tableStruct_.Log != nullptr ? *tableStruct_.Log : TLog::Global())
          .Debug("TTableDestOptions.BuildTableStruct: " + structError_);
      if (!DestTableExists(*factory)) {
        std::string schema = Trim(SchemaOptions.DestSchema);
        structError_ = "The destination table " + (schema.empty() ? "" : schema + ".") + TableOptions.DestTable +
                       " does not exist";
      }
    }
  }
  if (!DestFieldNames.empty()) {
    tableStruct_.FieldNames = DestFieldNames;
    tableStruct_.DateFormats = DateFormats;
    tableStruct_.NullValues = NullValues;
  }
}

void TTableDestOptions::SelectAllFields() {
  for (const auto& name : AllFieldNames()) AddFieldChecked({name, "auto detect", "", false});
}

bool TTableDestOptions::DestTableExists(TDBObjectFactory& factory) const {
  try {
    TDBDictionary& dictionary = factory.GetDictionary();
    for (const auto& names : {dictionary.GetTableNames(SchemaOptions.DestSchema), dictionary.GetViewNames(SchemaOptions.DestSchema)}) {
      for (const auto& name : names) {
        if (SameText(name, TableOptions.DestTable)) return true;
      }
    }
    return false;
  } catch (const std::exception&) {
    return true;  // unknown: the structure's own error stands
  }
}

std::string TTableDestOptions::ShortName() const { return Trim(TableOptions.DestTable); }

}  // namespace quarrow
