#include "Utf.h"

#include <vector>

namespace tds {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
// Code points of bytes 0x80-0x9F in code page 1252 (0 where the byte is unassigned).
constexpr char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int Cp1252Byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == cp && cp != 0) return 0x80 + i;
  }
  return -1;
}
}  // namespace

char32_t NextCodePoint(std::string_view text, size_t& pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length;
  char32_t cp;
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
    ++pos;
    return kReplacement;
  }
  if (pos + static_cast<size_t>(length) > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[pos + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  pos += static_cast<size_t>(length);
  return cp;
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

std::string Utf8ToUtf16LE(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = NextCodePoint(utf8, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string Utf16LEToUtf8(std::string_view bytes) {
  std::string out;
  Utf16LEToUtf8Into(bytes, out);
  return out;
}

void Utf16LEToUtf8Into(std::string_view bytes, std::string& out) {
  // Written through a pointer into a per-thread buffer with room for the longest result (three
  // bytes per unit), then copied once: every Unicode text a client sends passes through here.
  const size_t count = bytes.size() / 2;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  auto at = [&](size_t i) { return static_cast<char32_t>(in[2 * i] | (in[2 * i + 1] << 8)); };
  // Large values get a buffer of their own, so a thread keeps no more than this.
  constexpr size_t kKeptBuffer = 1 << 20;
  thread_local std::vector<char> kept;
  std::vector<char> own;
  std::vector<char>& buffer = count * 3 <= kKeptBuffer ? kept : own;
  if (buffer.size() < count * 3) buffer.resize(count * 3);
  char* const start = buffer.data();
  char* o = start;
  for (size_t i = 0; i < count; ++i) {
    char32_t cp = at(i);
    if (cp < 0x80) {
      *o++ = static_cast<char>(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const char32_t low = i + 1 < count ? at(i + 1) : 0;
      if (cp <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else {
        cp = kReplacement;
      }
    }
    if (cp < 0x800) {
      *o++ = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (cp >> 12));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (cp >> 18));
      *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.assign(start, o);
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < utf8.size()) units += NextCodePoint(utf8, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::string Utf16Prefix(std::string_view utf8, size_t units) {
  size_t pos = 0, used = 0;
  while (pos < utf8.size()) {
    size_t before = pos;
    size_t width = NextCodePoint(utf8, pos) >= 0x10000 ? 2 : 1;
    if (used + width > units) return std::string(utf8.substr(0, before));
    used += width;
  }
  return std::string(utf8);
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    int b = Cp1252Byte(NextCodePoint(utf8, pos));
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    char32_t cp = b;
    if (b >= 0x80 && b < 0xA0) cp = kCp1252High[b - 0x80] == 0 ? b : kCp1252High[b - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

void Cp1252ToVarcharTextInto(std::string_view bytes, std::string& out) {
  out.clear();
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    char32_t cp = b;
    if (b < 0xA0) cp = kCp1252High[b - 0x80] == 0 ? U'?' : kCp1252High[b - 0x80];
    AppendUtf8(out, cp);
  }
}

std::string FilterToCp1252(std::string_view utf8) { return Cp1252ToUtf8(Utf8ToCp1252(utf8)); }

size_t CodePointCount(std::string_view utf8) {
  size_t count = 0, pos = 0;
  while (pos < utf8.size()) {
    NextCodePoint(utf8, pos);
    ++count;
  }
  return count;
}

std::string CodePointPrefix(std::string_view utf8, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < count && pos < utf8.size(); ++i) NextCodePoint(utf8, pos);
  return std::string(utf8.substr(0, pos));
}

}  // namespace tds
