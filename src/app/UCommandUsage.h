#pragma once
// "--help copy", "--help script" and "--help schedule": the keys of the one-line commands, with examples.
#include <string>
#include <vector>

namespace quarrow {

// The command "--help WORD" (or "-h WORD") asks about; empty when the parameters ask for no such
// help or name no command that has its own.
std::string CommandUsageTopic(const std::vector<std::string>& params);
std::string CommandUsageText(const std::string& appName, const std::string& topic);

}  // namespace quarrow
