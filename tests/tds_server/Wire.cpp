#include "Wire.h"

#include "Utf.h"

namespace tds {

std::string Reader::Ucs2(size_t chars) { return Utf16LEToUtf8(Take(chars * 2)); }

void Writer::Ucs2(std::string_view utf8) { buf_ += Utf8ToUtf16LE(utf8); }

void Writer::BVarChar(std::string_view utf8) {
  std::string units = Utf8ToUtf16LE(utf8);
  if (units.size() / 2 > 255) units.resize(255 * 2);
  U8(static_cast<uint8_t>(units.size() / 2));
  buf_ += units;
}

void Writer::UsVarChar(std::string_view utf8) {
  std::string units = Utf8ToUtf16LE(utf8);
  if (units.size() / 2 > 65535) units.resize(65535 * 2);
  U16(static_cast<uint16_t>(units.size() / 2));
  buf_ += units;
}

}  // namespace tds
