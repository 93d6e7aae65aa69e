#pragma once
// How the items of the set sessions pair: several similar tables into one table, and several
// tables each into its own table (existing, or created from its source), with a field map per item.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/UTableInfo.h"
#include "session/UItemMapItem.h"
#include "session/UNItemSetOptions.h"
#include "session/UOptionKeys.h"
#include "session/USessionDatabases.h"

namespace quarrow {

class TLogger;

// How a tables-to-tables item's destination was settled.
struct TTablesItemSettlement {
  std::string DestTable;  // the table the item writes (the name a created table got)
  bool WillCreateTable = false;
  // For a created table: the field map the item took (every source column into its field).
  std::string CreatedFieldsMap;
};

// Settles the destination of a tables-to-tables item whose source options already point at
// `sourceItem`: a table `destName` the schema of `contain` lacks is created from the source
// (through `creation`, made on first use for `context`; a failure is logged and the writer then
// fails the item on the missing table), the destination options are pointed at the table, and
// the field map is applied: `fieldsMap` as stored, by names when it is empty, every column for a
// created table.
TTablesItemSettlement SettleTablesItem(const std::string& sourceItem, const std::string& destName,
                                       const std::string& fieldsMap, TSourceOptions& sourceOptions,
                                       TTableDestOptions& destOptions, TSchemaContainOptions& contain,
                                       std::unique_ptr<TDestTableCreation>& creation, TRunContext* context,
                                       TLogger& log);

class TNTo1ItemMapOptions : public TItemMapOptions {
 public:
  TNTo1ItemMapOptions(TSourceSetOptions& sourceSet, TDestSetOptions& destSet);

  int Count() const override { return SourceSet.Count(); }
  // The source set reads item `index` with the saved columns; the one destination learns whether
  // this is the first or the last item of the set.
  void SelectItem(int index) override;
  void SaveToIni(TMyIniFile&, std::string_view) override {}
  void LoadFromIni(TMyIniFile&, std::string_view) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }

 private:
  TNItemSourceSetOptions& nSourceSet_;
};

// Fills the item list from the chosen source tables before the stored maps replace it.
class TTableItemMapSourceColumnOptions : public TDataConvertModel {
 public:
  explicit TTableItemMapSourceColumnOptions(std::vector<TItemMapItem>& items) : items_(items) {}

  void SaveToIni(TMyIniFile&, std::string_view) override {}
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel&) const override { return true; }

 private:
  std::vector<TItemMapItem>& items_;
};

// "TableMaps" (the items) and "FieldsMaps" (source table -> field map string).
class TTableItemMapDestColumnOptions : public TDataConvertModel {
 public:
  explicit TTableItemMapDestColumnOptions(std::vector<TItemMapItem>& items) : items_(items) {}

  TNameValueList FieldsMaps;
  bool WillCreateTable = false;

  static const TOptionKeys<TTableItemMapDestColumnOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

 private:
  std::vector<TItemMapItem>& items_;
};

class TNToNItemMapOptions : public TItemMapOptions {
 public:
  using SourceColumnMaker = std::function<std::unique_ptr<TTableItemMapSourceColumnOptions>(std::vector<TItemMapItem>&)>;
  using DestColumnMaker = std::function<std::unique_ptr<TTableItemMapDestColumnOptions>(std::vector<TItemMapItem>&)>;
  // The column options are made for the session's types by the session object factory; both
  // share this object's Items.
  TNToNItemMapOptions(TSourceSetOptions& sourceSet, TDestSetOptions& destSet, const SourceColumnMaker& makeSource,
                      const DestColumnMaker& makeDest);

  std::vector<TItemMapItem> Items;
  TTableItemMapSourceColumnOptions& SourceColumnOptions() { return *sourceColumnOptions_; }
  TTableItemMapDestColumnOptions& DestColumnOptions() { return *destColumnOptions_; }
  const TTableItemMapDestColumnOptions& DestColumnOptions() const { return *destColumnOptions_; }

  int Count() const override;
  void SelectItem(int index) override;
  // Runs what the creation of the item's table left for after its rows (indexes).
  void AfterConvertOne(int index) override;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override { destColumnOptions_->SaveToIni(ini, section); }
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

 protected:
  void ContextBound() override;

 private:
  TItemMapItem& IncludedItem(int index);

  TNItemSourceSetOptions& nSourceSet_;
  TNItemDestSetOptions& nDestSet_;
  std::unique_ptr<TTableItemMapSourceColumnOptions> sourceColumnOptions_;
  std::unique_ptr<TTableItemMapDestColumnOptions> destColumnOptions_;
  std::unique_ptr<TDestTableCreation> creation_;
};

}  // namespace quarrow
