#pragma once
// The source and destination sides of a session as sets of items, and how source items pair with
// destination items. The one-item forms here serve the one-to-one convert types; the set forms
// for several tables build on the same bases.
#include <memory>
#include <string>

#include "session/UDestOptions.h"
#include "session/USourceOptions.h"

namespace quarrow {

class TSourceSetOptions : public TDataConvertModel {
 public:
  virtual int Count() const = 0;
  // The source options of the current item.
  virtual TSourceOptions& SourceOptions() = 0;
  virtual std::string Description() const = 0;
};

class TDestSetOptions : public TDataConvertModel {
 public:
  virtual TDestOptions& DestOptions() = 0;
  virtual std::string Description() const = 0;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
 public:
  T1ItemSourceSetOptions(std::string sourceType, std::unique_ptr<TSourceOptions> options);

  const std::string SourceType;

  int Count() const override { return 1; }
  TSourceOptions& SourceOptions() override { return *options_; }
  std::string Description() const override { return options_->SourceDescription(); }

  void SaveToIni(TMyIniFile& ini, std::string_view section) override { options_->SaveToIni(ini, section); }
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void Refresh() override { options_->Refresh(); }
  std::string Describe() const override { return options_->Describe(); }

 private:
  std::unique_ptr<TSourceOptions> options_;
};

class T1ItemDestSetOptions : public TDestSetOptions {
 public:
  T1ItemDestSetOptions(std::string destType, std::unique_ptr<TDestOptions> options);

  const std::string DestType;

  TDestOptions& DestOptions() override { return *options_; }
  std::string Description() const override { return options_->DestDescription(); }

  void SaveToIni(TMyIniFile& ini, std::string_view section) override { options_->SaveToIni(ini, section); }
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void Refresh() override { options_->Refresh(); }
  std::string Describe() const override { return options_->Describe(); }

 private:
  std::unique_ptr<TDestOptions> options_;
};

class TItemMapOptions : public TDataConvertModel {
 public:
  TItemMapOptions(TSourceSetOptions& sourceSet, TDestSetOptions& destSet) : SourceSet(sourceSet), DestSet(destSet) {}

  // Number of source items the session converts.
  virtual int Count() const = 0;
  // Makes item `index` the current pair of the two sets.
  virtual void SelectItem(int index) = 0;
  // Runs after an item has been converted.
  virtual void AfterConvertOne(int) {}

 protected:
  TSourceSetOptions& SourceSet;
  TDestSetOptions& DestSet;
};

class T1To1ItemMapOptions : public TItemMapOptions {
 public:
  using TItemMapOptions::TItemMapOptions;

  int Count() const override { return 1; }
  void SelectItem(int) override {}
  void SaveToIni(TMyIniFile&, std::string_view) override {}
  void LoadFromIni(TMyIniFile&, std::string_view) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }
};

}  // namespace quarrow
