#pragma once
#include <string>
#include <vector>

namespace quarrow {

// "/?", "-h" or "--help" as the only parameter.
bool IsUsageRequest(const std::vector<std::string>& params);
bool IsVersionRequest(const std::vector<std::string>& params);
std::string UsageText(const std::string& appName);

}  // namespace quarrow
