#pragma once
// Text bound for a terminal. Names and values come from databases and files that others may
// have written; a control character in them would let that text move the cursor, clear the
// screen, retitle the window or hide what follows. Such characters are shown as escapes instead:
// "\xNN" for C0 controls, DEL and bytes that are not UTF-8, "\u00NN" for C1 controls.
#include <string>
#include <string_view>

namespace quarrow {

// Keeps tabs and line breaks (CR LF becomes LF): for messages of several lines.
std::string TerminalText(std::string_view text);
// Escapes tabs and line breaks too: for text that must stay on one line.
std::string TerminalLineText(std::string_view text);

bool IsTerminal(int fd);

}  // namespace quarrow
