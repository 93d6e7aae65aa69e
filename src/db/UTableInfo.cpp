#include "db/UTableInfo.h"

#include "platform/TextUtil.h"

namespace quarrow {

std::string TNameValueList::Value(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (SameText(key, name)) return value;
  }
  return {};
}

bool TNameValueList::Has(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (SameText(entry.first, name)) return true;
  }
  return false;
}

void TNameValueList::Set(std::string_view name, std::string_view value) {
  for (auto& [key, current] : entries_) {
    if (SameText(key, name)) {
      current = value;
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::string(value));
}

std::string TTableInfo::SinglePrimaryKey() const {
  std::string key;
  int keys = 0;
  for (const auto& [column, flag] : PrimaryKeys.Entries()) {
    if (!TextToBool(flag)) continue;
    key = column;
    ++keys;
  }
  return keys == 1 ? key : std::string();
}

}  // namespace quarrow
