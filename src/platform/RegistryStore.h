#pragma once
// Per-user string values under key paths such as "Software\Norvale\Quarrow", kept in one INI file
// ($XDG_CONFIG_HOME/Norvale/registry.ini, mode 0600 because it holds scrambled passwords): a
// section per key path, the values as its entries. Every change takes a file lock and replaces the
// file atomically, so two processes writing at once lose nothing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class IniDocument;

class RegistryStore {
 public:
  // The store of the current user.
  RegistryStore();
  explicit RegistryStore(std::string filePath);

  const std::string& FilePath() const { return filePath_; }

  // Sets `value` and answers true when the value exists; never creates anything.
  bool TryRead(std::string_view key, std::string_view name, std::string& value) const;
  // The value, or "" when it does not exist.
  std::string Read(std::string_view key, std::string_view name) const {
    std::string value;
    TryRead(key, name, value);
    return value;
  }
  void Write(std::string_view key, std::string_view name, std::string_view value);
  // The value when present; otherwise writes an empty value of that name and returns "".
  std::string ReadOrCreate(std::string_view key, std::string_view name);
  void DeleteValue(std::string_view key, std::string_view name);
  // Removes the key with its values and every key below it.
  void DeleteKey(std::string_view key);
  bool KeyExists(std::string_view key) const;
  std::vector<std::string> ValueNames(std::string_view key) const;
  // Names of the keys one level below `key`.
  std::vector<std::string> SubKeyNames(std::string_view key) const;

  // A list of texts kept as the values of a key, named "1", "2", ... in list order.
  std::vector<std::string> ReadList(std::string_view key) const;
  // Reads the list, lets `change` edit it and stores the result, all under the file lock, so two
  // processes editing the same list at once lose neither change.
  void UpdateList(std::string_view key, const std::function<void(std::vector<std::string>&)>& change);

 private:
  IniDocument Load() const;
  // Runs `change` on the current content under the lock and stores the result.
  void Update(const std::function<void(IniDocument&)>& change);

  std::string filePath_;
};

// The helpers the rest of the program uses; failures are skipped silently (a read yields "").
void WriteRegString(std::string_view key, std::string_view name, std::string_view value);
std::string ReadRegString(std::string_view key, std::string_view name);

}  // namespace quarrow
