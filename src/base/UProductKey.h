#pragma once
// The registry key under which the product keeps its own values (recent files, start dialog).
#include <string_view>

namespace quarrow {

inline constexpr std::string_view kProductRegistryKey = "Software\\Norvale\\Quarrow";

}  // namespace quarrow
