#pragma once
// Text conversions the wire needs: UTF-8 inside the server, UTF-16LE for N-types and names on the
// wire, code page 1252 for varchar/char/text (the code page of the server's collation).
#include <cstdint>
#include <string>
#include <string_view>

namespace tds {

// Decodes one code point at `pos` (advancing it); invalid bytes give U+FFFD.
char32_t NextCodePoint(std::string_view utf8, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

std::string Utf8ToUtf16LE(std::string_view utf8);
std::string Utf16LEToUtf8(std::string_view bytes);
// The same into `out`, whose buffer is reused.
void Utf16LEToUtf8Into(std::string_view bytes, std::string& out);
// Length in UTF-16 code units, as nvarchar(n) counts.
size_t Utf16Length(std::string_view utf8);
// The first `units` UTF-16 code units of the text (never splitting a surrogate pair).
std::string Utf16Prefix(std::string_view utf8, size_t units);

// Characters outside code page 1252 become '?', as SQL Server stores them in varchar.
std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view bytes);
// Code page bytes as a varchar column keeps them (FilterToCp1252 of Cp1252ToUtf8): the five bytes
// the code page leaves undefined become '?'. Into `out`, whose buffer is reused.
void Cp1252ToVarcharTextInto(std::string_view bytes, std::string& out);
// UTF-8 text restricted to what code page 1252 can hold.
std::string FilterToCp1252(std::string_view utf8);
size_t CodePointCount(std::string_view utf8);
std::string CodePointPrefix(std::string_view utf8, size_t count);

}  // namespace tds
