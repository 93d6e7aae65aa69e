#pragma once
// How session files encode what an INI line cannot hold directly, and how a bad value is
// reported: every error names the file and the key so that a hand-edited file can be fixed.
#include <string>
#include <string_view>
#include <vector>

#include "base/UMyIniFile.h"

namespace quarrow {

// Lists are cut at every "|" of the trimmed value; the parts are not trimmed. An empty value
// is an empty list.
std::vector<std::string> SplitPipeList(std::string_view value);
std::string JoinPipeList(const std::vector<std::string>& parts);

// Comma lists in the manner of the settings files: an item holding a blank, a comma, a double
// quote or a control character is written in double quotes with inner quotes doubled. Reading
// splits at commas and at unquoted blanks, so an unquoted "a b" is two items.
std::string JoinQuotedCommaList(const std::vector<std::string>& items);
std::vector<std::string> SplitQuotedCommaList(std::string_view text);

// Line breaks are stored as "{<br>}" and come back as CR LF.
std::string EncodeLineBreaks(std::string_view text);
std::string DecodeLineBreaks(std::string_view text);

// A name in a list whose entries and parts are cut at `separators` ("|", ";"): one holding a
// separator or a line break would be read back as another name, so writing it raises an error
// naming the file and the key instead.
void RequireListableName(const TMyIniFile& ini, std::string_view key, std::string_view name,
                         std::string_view separators);

// `message` followed by where it came from: " (session file "<path>", key "<key>")".
[[noreturn]] void RaiseSessionKeyError(const TMyIniFile& ini, std::string_view key, std::string_view message);

// The value of the first key present (empty when none is).
std::string ReadStringWithFallback(TMyIniFile& ini, std::string_view section, std::string_view key,
                                   std::string_view fallbackKey);

// A strict integer read: a missing key yields `fallback`, a value that is not a number raises
// the conversion error with the file and key named.
int ReadStrictInteger(TMyIniFile& ini, std::string_view section, std::string_view key, int fallback);

}  // namespace quarrow
