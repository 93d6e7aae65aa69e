#pragma once
// One row of the item map of a tables-to-tables session, and the "TableMaps" text that stores
// the rows: "include;source;destination" entries joined by "|", the flag written "-1" or "0".
#include <string>
#include <string_view>
#include <vector>

#include "base/UMyIniFile.h"

namespace quarrow {

// The destination of an item whose table is made from its source at run time.
inline constexpr std::string_view kToBeCreated = "To Be Created";

struct TItemMapItem {
  bool Include = true;
  std::string SourceItem;
  std::string DestItem;
  bool operator==(const TItemMapItem&) const = default;
};

std::string FormatTableMaps(const std::vector<TItemMapItem>& items);
// The included entries, in order. Older files use "#" for ";". An include part that is not a
// Boolean text (the empty value included) raises the conversion error naming the file and key.
std::vector<TItemMapItem> ParseTableMaps(const TMyIniFile& ini, std::string_view key, std::string_view value);

// Session files of older versions separate parts with "#" where no ";" occurs.
std::string WithSemicolons(std::string_view value);

}  // namespace quarrow
