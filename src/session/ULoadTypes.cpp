#include "session/ULoadTypes.h"

#include "platform/TextUtil.h"
#include "session/USessionKeys.h"

namespace quarrow {

namespace {
constexpr std::string_view kLoadTypeNames[] = {"Append", "Replace", "Update", "Upsert", "Struct Only"};
}  // namespace

bool LoadTypeNeedsKey(std::string_view loadType) { return SameText(loadType, "Update") || SameText(loadType, "Upsert"); }

std::string LoadTypeFromText(std::string_view value, std::span<const TLoadTypeNumber> numbers) {
  const std::string_view text = TrimView(value);
  for (std::string_view name : kLoadTypeNames) {
    if (SameText(text, name)) return std::string(name);
  }
  for (const TLoadTypeNumber& number : numbers) {
    if (text == number.Number) return std::string(number.Name);
  }
  return {};
}

std::string ReadLoadType(TMyIniFile& ini, std::string_view section, std::span<const TLoadTypeNumber> numbers,
                         std::string_view missing) {
  const std::string value = ini.ReadString(section, "LoadType", "");
  if (Trim(value).empty()) return std::string(missing);
  std::string loadType = LoadTypeFromText(value, numbers);
  if (loadType.empty()) {
    std::string known;
    for (const TLoadTypeNumber& number : numbers) {
      known += std::string(known.empty() ? "" : ", ") + std::string(number.Number) + " " + std::string(number.Name);
    }
    RaiseSessionKeyError(ini, "LoadType",
                         "Unknown load type \"" + value + "\": give Append, Replace, Update, Upsert or Struct Only (or " +
                             known + ")");
  }
  return loadType;
}

}  // namespace quarrow
