#pragma once
// The destination container of a tables-to-tables session: the target schema the tables go to,
// how rows are loaded into every one of them, and which tables it already has.
#include <string>
#include <vector>

#include "session/UTableDestOptions.h"

namespace quarrow {

class TDestSetContainOptions : public TDataConvertModel {
 public:
  virtual bool IsMissing(std::string_view) const { return false; }
  // The name with every "\" and "/" replaced by "_".
  static std::string SafeName(std::string_view name);
};

// Any load type, stored as text (older files: "0" Replace, "1" Append). Update and Upsert match
// rows on "UpdateKey" in every table, else on each table's own primary key of one column.
class TDestBatchDBOptions : public TDataConvertModel {
 public:
  std::string LoadType;
  std::string UpdateKey;

  static const TOptionKeys<TDestBatchDBOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TSchemaContainOptions : public TDestSetContainOptions {
 public:
  TDestSchemaOptions SchemaOptions;
  TDestBatchDBOptions BatchOptions;
  std::vector<std::string> TableNames;
  // Off for an item of a run: settling its table reads the schema's tables anyway, with the
  // item's schema final and the tables earlier items created in it, so a list read on binding
  // would be a second catalogue query per item, thrown away unread.
  bool ListsTablesWhenBound = true;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  // Reads the schema's tables again.
  void Refresh() override;
  // The schema, or the target database's name when there is no schema.
  std::string Describe() const override;

  bool IsMissing(std::string_view name) const override;
  // Points the destination options at table `destName` of the schema, with the batch load type
  // and no field list yet.
  void ConfigureItem(TTableDestOptions& options, std::string_view destName);
  // The primary key of an existing destination table when it is one column; empty otherwise.
  std::string SinglePrimaryKey(const std::string& table) const;

 protected:
  void ContextBound() override;
};

}  // namespace quarrow
