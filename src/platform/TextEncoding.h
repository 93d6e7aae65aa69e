#pragma once
// Files that Windows tools wrote come as UTF-8 (with or without byte-order mark), UTF-16 with a
// byte-order mark, or in the ANSI code page (Windows-1252 in the West); we work in UTF-8 and
// write a file back in the encoding it came in.
#include <string>
#include <string_view>

namespace quarrow {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };

struct DecodedText {
  std::string text;  // UTF-8
  TextEncoding encoding = TextEncoding::Utf8;
};

// Detects the encoding by byte-order mark; without one, valid UTF-8 is taken as it is and any
// other text as Windows-1252.
DecodedText DecodeText(std::string_view bytes);
// Raises an exception for a character the encoding cannot hold (only Windows-1252 has such).
std::string EncodeText(std::string_view utf8, TextEncoding encoding);
// Whether every character of the text can be written in the encoding.
bool FitsEncoding(std::string_view utf8, TextEncoding encoding);

// Appends the text in the encoding, without a byte-order mark (for text written piece by piece).
void AppendEncodedText(std::string& out, std::string_view utf8, TextEncoding encoding);

// Length of the valid UTF-8 sequence starting at `pos`, 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// The offset of the first byte that does not begin a well-formed UTF-8 sequence (an overlong
// form, a surrogate, beyond U+10FFFF, cut short), or npos when the whole text is UTF-8.
size_t InvalidUtf8Offset(std::string_view text);

// Appends the bytes read as Windows-1252 text, in UTF-8 (the five bytes that code page leaves
// undefined become the C1 controls of the same number).
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

}  // namespace quarrow
