#pragma once
// Commands named by the first parameter, a word without "=": "quarrow copy table=... to=..."
// copies without a session file, "quarrow script session=... out=..." writes a session's script.
#include <string>
#include <string_view>

namespace quarrow {

class TCmdLineParams;

inline constexpr std::string_view kCopyCommand = "copy";
inline constexpr std::string_view kScriptCommand = "script";

// The command the first parameter names; empty when it names none (other bare words are left
// alone, as everywhere on the command line).
std::string CommandWord(const TCmdLineParams& params);

}  // namespace quarrow
