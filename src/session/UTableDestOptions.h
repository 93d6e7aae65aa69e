#pragma once
// A table of the target database as the destination of an item: the table, how rows are loaded
// into it, the update key, and the field list as stored in the session file.
#include <string>

#include <memory>

#include "engine/UDBTableStruct.h"
#include "engine/USqlWriter.h"
#include "engine/UUniDBWriter.h"
#include "session/UDestOptions.h"
#include "session/UOptionKeys.h"

namespace quarrow {

class TDestSchemaOptions : public TDataConvertModel {
 public:
  // Bound to a context: the target dictionary's default schema ("dbo" on SQL Server).
  std::string DestSchema;

  static const TOptionKeys<TDestSchemaOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  // A file without "DestSchema" is read through the older key "Schema".
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

 protected:
  void ContextBound() override;
};

class TDestTableOptions : public TDataConvertModel {
 public:
  std::string DestSchema;  // copy of the schema options' value
  std::string DestTable;
  // "Append", "Replace", "Update", "Upsert" or "Struct Only".
  std::string LoadType;
  std::string UpdateKey;
  std::string SaveToSqlFile;
  std::string SqlToSqlEncoding;

  // DestSchema is a copy and has no key of its own here.
  static const TOptionKeys<TDestTableOptions>& Keys();
  // "LoadType" is stored as 0 Append, 1 Replace, 2 Update, 3 Upsert; a type never chosen is saved
  // (and becomes) "Replace"; other types ("Struct Only") write neither it nor "UpdateKey".
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  // A missing "LoadType" is "Append"; a word names its type in any letter case; a value that names
  // none is refused with the file and key.
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TTableDestOptions : public TDestOptions {
 public:
  TTableDestOptions();
  ~TTableDestOptions() override;

  TDestSchemaOptions SchemaOptions;
  TDestTableOptions TableOptions;
  // The destination table as the target database describes it; the SQL types of its fields go
  // into the stored field list for the reader of the file.
  TDBTableStruct& TableStruct() { return tableStruct_; }
  const TDBTableStruct& TableStruct() const { return tableStruct_; }
  // Reads the destination table's structure again (nothing without an open target database),
  // then applies the field list.
  void Refresh() override { BuildTableStruct(); }
  void BuildTableStruct();
  bool IsDateField(std::string_view name) const override { return tableStruct_.IsDateField(std::string(name)); }
  TDateFormatMatcher& DateFormatMatcher() override { return tableMatcher_; }
  // The target database, for the description ("DB: <logon>"); set by the factory.
  std::string TargetLogonDescription;

  // The keys after those of the schema and table options: the field list, "DestFields".
  static const TOptionKeys<TTableDestOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // The destination table's fields in table order.
  std::vector<std::string> AllFieldNames() const;
  void SelectAllFields() override;

  // The SQL-file writer when "SaveToSqlFile" is set, else the target database's writer. Update and
  // Upsert are refused here, before anything is written, when the key is empty or no destination
  // field.
  void PrepareWriter() override;
  TUniDBWriter* DBWriter() { return dbWriter_.get(); }
  TSqlWriter& SqlWriter() { return *sqlWriter_; }

  bool NeedsDataTransfer() const override { return TableOptions.LoadType != "Struct Only"; }
  std::string DestDescription() const override;
  std::string ShortName() const override;

  // "name;dbtype;dateformat;nullif" entries joined by "|".
  std::string FieldListText() const;
  // Appends the fields of a stored list; raises the parse error for an entry of fewer than three parts.
  void ParseFieldList(const TMyIniFile& ini, std::string_view key, std::string_view text);

 protected:
  void ContextBound() override;

 private:
  // Whether the target lists the destination table (or view); true when it cannot be asked.
  bool DestTableExists(TDBObjectFactory& factory) const;

  TDBTableStruct tableStruct_;
  TTableDateFormatMatcher tableMatcher_{tableStruct_};
  std::string structError_;  // why the target could not describe the table
  // Without a target database there is no database writer; such options only write SQL files.
  std::unique_ptr<TUniDBWriter> dbWriter_;
  std::unique_ptr<TSqlWriter> sqlWriter_;

  void CheckUpdateKey() const;
};

}  // namespace quarrow
