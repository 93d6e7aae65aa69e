#include "session/UItemMapItem.h"

#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

std::string WithSemicolons(std::string_view value) {
  std::string text(value);
  return text.find(';') == std::string::npos ? ReplaceAll(text, "#", ";") : text;
}

std::string FormatTableMaps(const std::vector<TItemMapItem>& items) {
  std::vector<std::string> entries;
  entries.reserve(items.size());
  for (const auto& item : items) {
    entries.push_back(std::string(item.Include ? "-1" : "0") + ";" + item.SourceItem + ";" + item.DestItem);
  }
  return JoinPipeList(entries);
}

std::vector<TItemMapItem> ParseTableMaps(const TMyIniFile& ini, std::string_view key, std::string_view value) {
  std::vector<TItemMapItem> items;
  // An empty value is one empty entry, which does not parse: a set session needs its items.
  for (const std::string& entry : SplitString(TrimView(WithSemicolons(value)), "|")) {
    std::vector<std::string> parts = SplitString(entry, ";");
    TItemMapItem item;
    try {
      item.Include = StrToBool(parts[0]);
    } catch (const std::exception& error) {
      RaiseSessionKeyError(ini, key, error.what());
    }
    if (!item.Include) continue;
    item.SourceItem = parts.size() > 1 ? parts[1] : "";
    item.DestItem = parts.size() > 2 ? parts[2] : "";
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace quarrow
