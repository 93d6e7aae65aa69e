#pragma once
// The source and destination sides of the set sessions: several source tables read one at a
// time through one current-item options object, and (tables to tables) one current destination
// table in a target schema.
#include <memory>
#include <string>

#include "session/UDestSetContainOptions.h"
#include "session/USetOptions.h"
#include "session/USourceSetChoiceOptions.h"

namespace quarrow {

class TNItemSourceSetOptions : public TSourceSetOptions {
 public:
  // `setType` is "SetTypeNTo1" or "SetTypeNToN"; the options are those of one item of `sourceType`.
  TNItemSourceSetOptions(std::string sourceType, std::string setType, std::unique_ptr<TSourceOptions> itemOptions,
                         std::unique_ptr<TSourceSetChoiceOptions> choice);

  const std::string SourceType;
  const std::string SetType;
  TSourceOptions& ItemOptions() { return *itemOptions_; }
  const TSourceOptions& ItemOptions() const { return *itemOptions_; }
  TSourceSetChoiceOptions& Choice() { return *choice_; }
  const TSourceSetChoiceOptions& Choice() const { return *choice_; }

  int Count() const override { return choice_->ItemCount(); }
  TSourceOptions& SourceOptions() override { return *itemOptions_; }
  std::string Description() const override { return choice_->Describe(); }

  // The choice's keys, then the item's (tables to tables: only when the file has "MapColumns=");
  // then the first item becomes the current one.
  void SaveToIni(TMyIniFile& ini, std::string_view section) override;
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  std::string Describe() const override { return itemOptions_->Describe(); }

  // Points the item options at source item `index` and reads its structure. The saved column
  // selection stays unless `keepSelection` is false and the columns were not mapped by hand.
  void SelectItem(int index, bool keepSelection);

 protected:
  void ContextBound() override {
    itemOptions_->BindRunContext(RunContext());
    choice_->BindRunContext(RunContext());
  }

 private:
  std::unique_ptr<TSourceOptions> itemOptions_;
  std::unique_ptr<TSourceSetChoiceOptions> choice_;
};

class TNItemDestSetOptions : public TDestSetOptions {
 public:
  TNItemDestSetOptions(std::string destType, std::unique_ptr<TTableDestOptions> itemOptions,
                       std::unique_ptr<TSchemaContainOptions> contain);

  const std::string DestType;
  TTableDestOptions& ItemOptions() { return *itemOptions_; }
  const TTableDestOptions& ItemOptions() const { return *itemOptions_; }
  TSchemaContainOptions& Contain() { return *contain_; }
  const TSchemaContainOptions& Contain() const { return *contain_; }

  TDestOptions& DestOptions() override { return *itemOptions_; }
  std::string Description() const override { return contain_->Describe(); }

  void SaveToIni(TMyIniFile& ini, std::string_view section) override { contain_->SaveToIni(ini, section); }
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void Refresh() override { contain_->Refresh(); }

  // Makes table `destName` of the container the current destination.
  void SelectItem(std::string_view destName) { contain_->ConfigureItem(*itemOptions_, destName); }

 protected:
  void ContextBound() override {
    itemOptions_->BindRunContext(RunContext());
    contain_->BindRunContext(RunContext());
  }

 private:
  std::unique_ptr<TTableDestOptions> itemOptions_;
  std::unique_ptr<TSchemaContainOptions> contain_;
};

}  // namespace quarrow
