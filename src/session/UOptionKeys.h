#pragma once
// The session keys of an option model as one table, walked to save, load and compare the model.
// A field enters the table once and is then written, read and counted as a change together, so
// a field cannot be saved without making the session "changed" when it differs, or the reverse.
// What a model does beyond its keys (values filled in before writing, strict reads, checks)
// stays in the model, beside the walk.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/UMyIniFile.h"
#include "db/UTableInfo.h"
#include "session/USessionKeys.h"

namespace quarrow {

// Gives a value another one. Keys use it to show, field by field, that a comparison notices a
// change; every field type a key can hold has an overload here.
inline void VaryValue(std::string& value) {
  value += "~";
}
inline void VaryValue(int& value) {
  ++value;
}
inline void VaryValue(bool& value) {
  value = !value;
}
inline void VaryValue(TNameValueList& value) {
  value.Set("~", "~");
}
template <class T>
void VaryValue(std::vector<T>& value) {
  value.emplace_back();
}
template <class... T>
void VaryValue(std::tuple<T&...> values) {
  std::apply([](auto&... value) { (VaryValue(value), ...); }, values);
}

template <class Model>
struct TOptionKey {
  // Called with the entry's own Name as `key`.
  using SaveFn =
      std::function<void(const Model&, TMyIniFile&, std::string_view section, std::string_view key)>;
  using LoadFn = std::function<void(Model&, TMyIniFile&, std::string_view section, std::string_view key)>;

  std::string Name;
  SaveFn Save;
  LoadFn Load;
  std::function<bool(const Model&, const Model&)> Same;
  std::function<void(Model&)> Vary;

  // The key is written only while `when` holds; it is read and compared always.
  TOptionKey WrittenWhen(std::function<bool(const Model&)> when) && {
    Save = [save = std::move(Save), when = std::move(when)](const Model& model, TMyIniFile& ini,
                                                            std::string_view section, std::string_view key) {
      if (when(model))
        save(model, ini, section, key);
    };
    return std::move(*this);
  }

  // Two models count as the same for this key when `same` says so (a text compared trimmed).
  TOptionKey ComparedBy(std::function<bool(const Model&, const Model&)> same) && {
    Same = std::move(same);
    return std::move(*this);
  }
};

template <class Model>
class TOptionKeys {
 public:
  using Key = TOptionKey<Model>;

  TOptionKeys(std::initializer_list<Key> keys) : keys_(keys) {}

  const std::vector<Key>& Entries() const { return keys_; }

  // In table order, which is the order of the lines in the file.
  void Save(const Model& model, TMyIniFile& ini, std::string_view section) const {
    for (const Key& entry : keys_)
      entry.Save(model, ini, section, entry.Name);
  }
  void Load(Model& model, TMyIniFile& ini, std::string_view section) const {
    for (const Key& entry : keys_)
      entry.Load(model, ini, section, entry.Name);
  }
  bool Same(const Model& a, const Model& b) const {
    for (const Key& key : keys_) {
      if (!key.Same(a, b))
        return false;
    }
    return true;
  }

  // A field reached through `access` (a function from a model to the field, or to a tuple of
  // fields stored under one key) with its own text form.
  template <class Access>
  static Key Field(std::string name, Access access, typename Key::SaveFn save, typename Key::LoadFn load) {
    return Key{std::move(name), std::move(save), std::move(load),
               [access](const Model& a, const Model& b) { return access(a) == access(b); },
               [access](Model& model) { VaryValue(access(model)); }};
  }

  template <class T>
  static auto Member(T Model::*member) {
    return [member](auto& model) -> auto& {
      return model.*member;
    };
  }

  static Key String(std::string name, std::string Model::*member, std::string fallback = {}) {
    return Field(
        name, Member(member),
        [member](const Model& model, TMyIniFile& ini, std::string_view section, std::string_view key) {
          ini.WriteString(section, key, model.*member);
        },
        [member, fallback](Model& model, TMyIniFile& ini, std::string_view section, std::string_view key) {
          model.*member = ini.ReadString(section, key, fallback);
        });
  }

  // Read through `olderName` when the file lacks the key (files of older versions).
  static Key StringOrOlder(std::string name, std::string olderName, std::string Model::*member) {
    Key entry = String(std::move(name), member);
    entry.Load = [member, olderName](Model& model, TMyIniFile& ini, std::string_view section,
                                     std::string_view key) {
      model.*member = ReadStringWithFallback(ini, section, key, olderName);
    };
    return entry;
  }

  static Key Integer(std::string name, int Model::*member, int fallback) {
    return Field(
        name, Member(member),
        [member](const Model& model, TMyIniFile& ini, std::string_view section, std::string_view key) {
          ini.WriteInteger(section, key, model.*member);
        },
        [member, fallback](Model& model, TMyIniFile& ini, std::string_view section, std::string_view key) {
          model.*member = ini.ReadInteger(section, key, fallback);
        });
  }

  static Key Bool(std::string name, bool Model::*member, bool fallback = false) {
    return Field(
        name, Member(member),
        [member](const Model& model, TMyIniFile& ini, std::string_view section, std::string_view key) {
          ini.WriteBool(section, key, model.*member);
        },
        [member, fallback](Model& model, TMyIniFile& ini, std::string_view section, std::string_view key) {
          model.*member = ini.ReadBool(section, key, fallback);
        });
  }

 private:
  std::vector<Key> keys_;
};

}  // namespace quarrow
