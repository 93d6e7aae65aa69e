#pragma once
// Small text helpers shared by every layer. Texts are UTF-8 byte strings throughout.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// ASCII case folding; names of sections, keys, loggers and classes are ASCII in practice,
// and folding bytes above 0x7F would corrupt UTF-8.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
// As UpperCase, on the text itself (no copy).
void UpperCaseInPlace(std::string& text);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view text);
bool ContainsText(std::string_view text, std::string_view part);

std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// Splits on every occurrence of `separator`; an empty text yields one empty part.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view separator);

// Splits text into lines, accepting CR LF, LF and lone CR; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

// Integer parse in the manner of the settings readers: optional sign, decimal digits or a
// "$"/"0x" hexadecimal form; anything else yields `fallback`.
long long StrToInt64Def(std::string_view text, long long fallback);
int StrToIntDef(std::string_view text, int fallback);

// Strict conversions for values that must be well-formed: they raise "'<text>' is not a valid
// integer value" / "'<text>' is not a valid Boolean value" instead of falling back.
int StrToInt(std::string_view text);
// "True"/"False" in any letter case or a number (non-zero is true).
bool StrToBool(std::string_view text);

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// Text to Boolean as option texts use it: "True" and non-zero numbers are true; anything else,
// the empty text included, is false.
bool TextToBool(std::string_view text);
// A value quoted for a POSIX shell: 'text', each ' written as '\''; nothing inside can change
// what the shell runs.
std::string ShellQuote(std::string_view text);

}  // namespace quarrow
