#pragma once
// The result of an SQL query on the source database as the source of an item.
#include <string>

#include "session/USourceOptions.h"

namespace quarrow {

class TSourceQueryOptions : public TDataConvertModel {
 public:
  std::string Sql;

  static const TOptionKeys<TSourceQueryOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TQuerySourceOptions : public TSourceOptions {
 public:
  TQuerySourceOptions();
  TSourceQueryOptions QueryOptions;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // The SQL when shorter than 85 characters, else its first 80 and " ...".
  std::string SourceDescription() const override;
  std::string ShortName() const override { return ItemName; }
  void SetItemName(std::string_view) override {}
  // The query as the reader gets it: trimmed, without a final ";".
  std::string ReaderSql() const;

 protected:
  void ContextBound() override;
  void PrepareDataReader() override;
  void BuildTableStruct() override;
};

}  // namespace quarrow
