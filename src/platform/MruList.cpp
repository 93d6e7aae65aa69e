/*
 * Keeps the path list under one key of a RegistryStore; Add edits it through UpdateList, so
 * reorder and trim happen under the store's file lock.
 */
#include "platform/MruList.h"

#include <algorithm>

namespace quarrow {

MruList::MruList(std::string key, size_t capacity, RegistryStore store)
    : key_(std::move(key)), capacity_(capacity), store_(std::move(store)) {}

void MruList::Add(const std::string& path) {
  store_.UpdateList(key_, [&](std::vector<std::string>& list) {
    // Exact byte comparison removes earlier copies.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > capacity_) list.resize(capacity_);
  });
}

std::vector<std::string> MruList::Items() const { return store_.ReadList(key_); }

}  // namespace quarrow
