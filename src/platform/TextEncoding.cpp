#include "platform/TextEncoding.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace quarrow {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unitAt = [&](size_t i) -> char16_t {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  };
  size_t count = bytes.size() / 2;
  for (size_t u = 0; u < count; ++u) {
    char16_t unit = unitAt(u * 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < count) {
      char16_t low = unitAt((u + 1) * 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
        ++u;
        continue;
      }
    }
    AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
  return out;
}

// The code point of the UTF-8 sequence at `pos` and its length in bytes; 0 when the bytes there
// are not a valid sequence (a stray or cut byte, an overlong form, a surrogate, beyond U+10FFFF).
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  size_t length = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Decodes one UTF-8 sequence at `pos`; invalid bytes yield U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  char32_t cp = 0;
  size_t length = DecodeUtf8(text, pos, cp);
  if (length == 0) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return cp;
}

// Windows-1252 at 0x80..0x9F. The five codes it leaves undefined stand for the C1 controls of the
// same number, as Windows itself converts them, so every byte reads and writes back unchanged.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 byte of a code point; -1 when the code page has none.
int Windows1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == cp) return 0x80 + i;
  }
  return -1;
}

void AppendWindows1252(std::string& out, std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = NextCodePoint(utf8, pos);
    int byte = Windows1252Byte(cp);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      throw std::runtime_error(std::string("The character ") + code + " cannot be written in Windows-1252");
    }
    out += static_cast<char>(byte);
  }
}

void AppendUnit(std::string& out, char16_t unit, bool bigEndian) {
  auto hi = static_cast<char>(unit >> 8);
  auto lo = static_cast<char>(unit & 0xFF);
  if (bigEndian) {
    out += hi;
    out += lo;
  } else {
    out += lo;
    out += hi;
  }
}

// Four ASCII bytes in the low half of `four` as four UTF-16 units, in memory order on a
// little-endian machine.
uint64_t WidenAscii(uint64_t four, bool bigEndian) {
  four = (four | (four << 16)) & 0x0000FFFF0000FFFFULL;
  four = (four | (four << 8)) & 0x00FF00FF00FF00FFULL;
  return bigEndian ? four << 8 : four;
}

void AppendUtf16(std::string& out, std::string_view utf8, bool bigEndian) {
  // Written through a pointer into room for the longest result: no UTF-8 sequence takes more
  // than two bytes of UTF-16 per byte. Every Unicode value sent to SQL Server passes through here.
  const size_t start = out.size();
  out.resize(start + utf8.size() * 2);
  char* o = out.data() + start;
  const int hi = bigEndian ? 0 : 1;
  auto unit = [&](char32_t u) {
    o[hi] = static_cast<char>(u >> 8);
    o[1 - hi] = static_cast<char>(u & 0xFF);
    o += 2;
  };
  size_t pos = 0;
  while (pos < utf8.size()) {
    if constexpr (std::endian::native == std::endian::little) {
      // Runs of ASCII go eight bytes at a time, each byte widened to a unit in a register: most
      // texts are mostly ASCII.
      for (; pos + 8 <= utf8.size(); pos += 8, o += 16) {
        uint64_t chunk;
        std::memcpy(&chunk, utf8.data() + pos, 8);
        if ((chunk & 0x8080808080808080ULL) != 0) break;
        const uint64_t low = WidenAscii(chunk & 0xFFFFFFFFULL, bigEndian);
        const uint64_t high = WidenAscii(chunk >> 32, bigEndian);
        std::memcpy(o, &low, 8);
        std::memcpy(o + 8, &high, 8);
      }
      if (pos == utf8.size()) break;
    }
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead < 0x80) {
      unit(lead);
      ++pos;
      continue;
    }
    char32_t cp = NextCodePoint(utf8, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

std::string EncodeUtf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2 + 2);
  AppendUnit(out, 0xFEFF, bigEndian);
  AppendUtf16(out, utf8, bigEndian);
  return out;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  char32_t cp = 0;
  return DecodeUtf8(text, pos, cp);
}

void AppendEncodedText(std::string& out, std::string_view utf8, TextEncoding encoding) {
  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    AppendUtf16(out, utf8, encoding == TextEncoding::Utf16BE);
  } else if (encoding == TextEncoding::Windows1252) {
    AppendWindows1252(out, utf8);
  } else {
    out.append(utf8);
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

DecodedText DecodeText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return {std::string(bytes.substr(3)), TextEncoding::Utf8Bom};
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    return {DecodeUtf16(bytes.substr(2), false), TextEncoding::Utf16LE};
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    return {DecodeUtf16(bytes.substr(2), true), TextEncoding::Utf16BE};
  }
  // Without a byte-order mark a Windows tool wrote the ANSI code page; a text that is valid
  // UTF-8 can hardly be anything else, any other is taken whole as Windows-1252.
  if (InvalidUtf8Offset(bytes) == std::string_view::npos) return {std::string(bytes), TextEncoding::Utf8};
  DecodedText decoded{std::string(), TextEncoding::Windows1252};
  AppendCp1252AsUtf8(decoded.text, bytes);
  return decoded;
}

std::string EncodeText(std::string_view utf8, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return std::string(utf8);
    case TextEncoding::Windows1252: {
      std::string out;
      out.reserve(utf8.size());
      AppendWindows1252(out, utf8);
      return out;
    }
    case TextEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Utf16LE:
      return EncodeUtf16(utf8, false);
    case TextEncoding::Utf16BE:
      return EncodeUtf16(utf8, true);
  }
  return std::string(utf8);
}

bool FitsEncoding(std::string_view utf8, TextEncoding encoding) {
  if (encoding != TextEncoding::Windows1252) return true;
  size_t pos = 0;
  while (pos < utf8.size()) {
    if (Windows1252Byte(NextCodePoint(utf8, pos)) < 0) return false;
  }
  return true;
}

size_t InvalidUtf8Offset(std::string_view text) {
  size_t pos = 0;
  char32_t cp = 0;
  while (pos < text.size()) {
    // ASCII runs eight bytes at a time: most texts are mostly ASCII, and every text value sent
    // to the target is checked.
    for (; pos + 8 <= text.size(); pos += 8) {
      uint64_t chunk;
      std::memcpy(&chunk, text.data() + pos, 8);
      if ((chunk & 0x8080808080808080ULL) != 0) break;
    }
    if (pos == text.size()) break;
    const size_t length = DecodeUtf8(text, pos, cp);
    if (length == 0) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() + bytes.size() / 2);
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    if (b < 0x80) {
      out += byte;
    } else {
      AppendUtf8(out, b < 0xA0 ? kWindows1252High[b - 0x80] : b);
    }
  }
}

}  // namespace quarrow
