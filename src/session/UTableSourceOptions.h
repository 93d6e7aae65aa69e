#pragma once
// A table of the source database as the source of an item.
#include <memory>
#include <string>

#include "db/UDBHelper.h"

#include "session/USourceOptions.h"

namespace quarrow {

class TSourceSchemaOptions : public TDataConvertModel {
 public:
  // Bound to a context: the schema the source dictionary has selected, else its default schema.
  std::string SourceSchema;
  bool ShowViews = false;
  // The schema's tables, then its views when ShowViews is set.
  std::vector<std::string> TableNames;
  // A run's own options need no list of the schema's tables (a catalogue read per item).
  bool ListsTables = true;
  void RebuildTableNames();

  static const TOptionKeys<TSourceSchemaOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  // A file without "SourceSchema" is read through the older key "Schema".
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

 protected:
  void ContextBound() override;
};

class TSourceTableOptions : public TDataConvertModel {
 public:
  std::string SourceTable;
  // Copies of the schema options' values, kept equal to them.
  std::string SourceSchema;
  bool ShowViews = false;

  // The copies have no keys of their own here.
  static const TOptionKeys<TSourceTableOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  // A file without "SourceTable" is read through the older key "Table".
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TTableSourceOptions : public TSourceOptions {
 public:
  TTableSourceOptions();

  TSourceSchemaOptions SchemaOptions;
  TSourceTableOptions TableOptions;
  // Set when the column names came from the older "UnloadFields" key; the names are then taken
  // as they stand instead of through the origin columns.
  bool LegacyFields = false;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

  std::string SourceDescription() const override;
  std::string ShortName() const override;
  void SetItemName(std::string_view name) override;
  std::vector<std::string> SelectedOriginNames() const override;
  // The statement already lists the chosen columns in their order.
  TDataReader& GetDataReader() override { return Reader(); }

  void SetSchema(std::string_view schema);
  // "select " + the chosen columns, quoted, + " from " + the qualified table.
  std::string BuildSelectSql() const;
  std::string QualifiedTableName() const;

 protected:
  void ContextBound() override;
  void PrepareSampleReader() override;
  void PrepareDataReader() override;
  void BuildTableStruct() override;

 public:
  // The database the table lives in, for the description ("DB: <logon>"); set by the factory.
  std::string SourceLogonDescription;

 private:
  std::unique_ptr<TDBHelper> helper_;
};

}  // namespace quarrow
