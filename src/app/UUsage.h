#pragma once
#include <string>
#include <vector>

namespace quarrow {

// "/?", "-h" or "--help" among the parameters.
bool IsUsageRequest(const std::vector<std::string>& params);
bool IsVersionRequest(const std::vector<std::string>& params);
// The first line of the usage text, shown when a parameter is refused.
std::string UsageLine(const std::string& appName);
std::string UsageText(const std::string& appName);

}  // namespace quarrow
