#pragma once
// The choice of source items of a set session: the chosen tables of one source schema.
#include <string>
#include <vector>

#include "session/UTableSourceOptions.h"

namespace quarrow {

class TSourceSetChoiceOptions : public TDataConvertModel {
 public:
  virtual std::string FirstItem() const = 0;
  virtual int ItemCount() const = 0;
  // Points the current-item options at item `index`.
  virtual void ConfigureItem(TSourceOptions& options, int index) = 0;
  virtual int IndexOfItem(std::string_view name) const = 0;
  virtual std::vector<std::string> Items() const = 0;
  virtual std::string NewTableNameFor(std::string_view sourceItem) const { return std::string(sourceItem); }
  virtual void ItemsDone(const std::vector<std::string>&) {}
};

// The chosen table names, written as a quoted comma list.
class TSourceItemsOptions : public TDataConvertModel {
 public:
  std::vector<std::string> SelectedItems;

  static const TOptionKeys<TSourceItemsOptions>& Keys();
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  // Falls back to "Tables", "Collections", then the included sources of "TableMaps".
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
 public:
  TSourceSchemaOptions SchemaOptions;
  TSourceItemsOptions ItemsOptions;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  // The schema, or the source database's name when there is no schema.
  std::string Describe() const override;

  std::string FirstItem() const override;
  int ItemCount() const override { return static_cast<int>(ItemsOptions.SelectedItems.size()); }
  void ConfigureItem(TSourceOptions& options, int index) override;
  int IndexOfItem(std::string_view name) const override;
  std::vector<std::string> Items() const override { return ItemsOptions.SelectedItems; }

 protected:
  void ContextBound() override {
    SchemaOptions.BindRunContext(RunContext());
    ItemsOptions.BindRunContext(RunContext());
  }
};

}  // namespace quarrow
