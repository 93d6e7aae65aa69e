#pragma once
// The load types of a session and how a session file's "LoadType" names them. Table sessions
// (.uld, .ulq, .uls) store a number, 0 Append, 1 Replace, 2 Update, 3 Upsert; tables-to-tables
// sessions (.ula) store the word, and older ones "0" for Replace and "1" for Append. Every kind
// reads every word, in any letter case.
#include <span>
#include <string>
#include <string_view>

#include "base/UMyIniFile.h"

namespace quarrow {

struct TLoadTypeNumber {
  std::string_view Number;
  std::string_view Name;
};

inline constexpr TLoadTypeNumber kTableLoadTypeNumbers[] = {
    {"0", "Append"}, {"1", "Replace"}, {"2", "Update"}, {"3", "Upsert"}};
inline constexpr TLoadTypeNumber kTableSetLoadTypeNumbers[] = {{"0", "Replace"}, {"1", "Append"}};

// Whether rows are matched on a key ("Update", "Upsert").
bool LoadTypeNeedsKey(std::string_view loadType);

// The load type the trimmed `value` names: a word, or a number as `numbers` gives it; empty when
// it names none.
std::string LoadTypeFromText(std::string_view value, std::span<const TLoadTypeNumber> numbers);

// The "LoadType" of `section`: `missing` when the key is absent or empty; a value that names no
// load type raises an error naming the file and the key.
std::string ReadLoadType(TMyIniFile& ini, std::string_view section, std::span<const TLoadTypeNumber> numbers,
                         std::string_view missing);

}  // namespace quarrow
