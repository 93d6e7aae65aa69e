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
  const TSourceOptions& CurrentSourceOptions() const { return const_cast<TSourceSetOptions*>(this)->SourceOptions(); }
  virtual std::string Description() const = 0;
};

class TDestSetOptions : public TDataConvertModel {
 public:
  virtual TDestOptions& DestOptions() = 0;
  const TDestOptions& CurrentDestOptions() const { return const_cast<TDestSetOptions*>(this)->DestOptions(); }
  virtual std::string Description() const = 0;
};

// A set of exactly one item: saving, loading, comparing and refreshing go to that item's options.
template <class SetBase, class ItemOptions>
class T1ItemSetOptionsOf : public SetBase {
 public:
  T1ItemSetOptionsOf(std::string itemType, std::unique_ptr<ItemOptions> options)
      : ItemType(std::move(itemType)), options_(std::move(options)) {}

  const std::string ItemType;

  void SaveToIni(TMyIniFile& ini, std::string_view section) override { options_->SaveToIni(ini, section); }
  void LoadFromIni(TMyIniFile& ini, std::string_view section) override { options_->LoadFromIni(ini, section); }
  bool Equals(const TDataConvertModel& other) const override {
    const auto* o = SameClass(*this, other);
    return o && options_->Equals(*o->options_);
  }
  void Refresh() override { options_->Refresh(); }
  std::string Describe() const override { return options_->Describe(); }

 protected:
  void ContextBound() override { options_->BindRunContext(this->RunContext()); }

  std::unique_ptr<ItemOptions> options_;
};

class T1ItemSourceSetOptions : public T1ItemSetOptionsOf<TSourceSetOptions, TSourceOptions> {
 public:
  using T1ItemSetOptionsOf::T1ItemSetOptionsOf;

  int Count() const override { return 1; }
  TSourceOptions& SourceOptions() override { return *options_; }
  std::string Description() const override { return options_->SourceDescription(); }
};

class T1ItemDestSetOptions : public T1ItemSetOptionsOf<TDestSetOptions, TDestOptions> {
 public:
  using T1ItemSetOptionsOf::T1ItemSetOptionsOf;

  TDestOptions& DestOptions() override { return *options_; }
  std::string Description() const override { return options_->DestDescription(); }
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
