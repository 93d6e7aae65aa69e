#pragma once
// A most-recently-used list of file paths in the registry store: newest first, a path already
// listed moves to the front, at most `capacity` entries.
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace quarrow {

class MruList {
 public:
  explicit MruList(std::string key, size_t capacity = 10, RegistryStore store = RegistryStore());

  const std::string& Key() const { return key_; }
  void Add(const std::string& path);
  std::vector<std::string> Items() const;

 private:
  std::string key_;
  size_t capacity_;
  RegistryStore store_;
};

}  // namespace quarrow
