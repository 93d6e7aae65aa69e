/*
 * Escapes text for terminal output byte by byte. Printable ASCII and valid UTF-8 from U+00A0 up
 * pass; tab and LF pass only in the multi-line form; everything else becomes a hex escape.
 */
#include "platform/TerminalText.h"

#include <unistd.h>

#include "platform/TextEncoding.h"

namespace quarrow {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, const char* prefix, unsigned char code) {
  out += prefix;
  out += kHexDigits[code >> 4];
  out += kHexDigits[code & 0x0F];
}

std::string Escaped(std::string_view text, bool keepLayout) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    if (keepLayout && (c == '\t' || c == '\n')) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    // Only a CR followed by LF is dropped; a lone CR is escaped as "\x0d".
    if (keepLayout && c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      ++pos;
      continue;
    }
    // Bytes below 0x80 reaching here are controls or DEL, and invalid UTF-8 also gives 0, so both
    // become "\xNN" one byte at a time: ESC gives "\x1b".
    const size_t length = c < 0x80 ? 0 : Utf8SequenceLength(text, pos);
    if (length == 0) {
      AppendEscape(out, "\\x", c);
      ++pos;
    } else if (c == 0xC2 && static_cast<unsigned char>(text[pos + 1]) < 0xA0) {
      // U+0080..U+009F: C1 controls, CSI among them.
      AppendEscape(out, "\\u00", static_cast<unsigned char>(text[pos + 1]));
      pos += 2;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return Escaped(text, true); }

std::string TerminalLineText(std::string_view text) { return Escaped(text, false); }

// isatty returns 1 only for a terminal.
bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace quarrow
