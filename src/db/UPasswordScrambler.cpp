#include "db/UPasswordScrambler.h"

#include <nettle/des.h>
#include <nettle/md5.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "platform/TextEncoding.h"

namespace quarrow {

namespace {

constexpr std::string_view kDefaultPassPhrase = "80617";

std::mutex& PhraseMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& Phrase() {
  static std::string phrase(kDefaultPassPhrase);
  return phrase;
}

// Code points of a UTF-8 text; the scrambled format works on characters, one byte each.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    }
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// The 8-byte DES key: the low bytes of the first 8 characters of the upper-case hex MD5 digest of
// the pass phrase's first N UTF-16LE bytes, N being its length in characters.
void MakeKey(des_ctx& ctx) {
  std::string phrase;
  {
    std::lock_guard lock(PhraseMutex());
    phrase = Phrase();
  }
  std::u32string chars = CodePoints(phrase);
  std::string utf16;
  for (char32_t cp : chars) {
    utf16 += static_cast<char>(cp & 0xFF);
    utf16 += static_cast<char>((cp >> 8) & 0xFF);
  }
  md5_ctx md5;
  md5_init(&md5);
  md5_update(&md5, std::min(chars.size(), utf16.size()), reinterpret_cast<const uint8_t*>(utf16.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&md5, sizeof digest, digest);
  char hex[2 * MD5_DIGEST_SIZE + 1];
  for (size_t i = 0; i < MD5_DIGEST_SIZE; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
  uint8_t key[DES_KEY_SIZE];
  for (size_t i = 0; i < DES_KEY_SIZE; ++i) key[i] = static_cast<uint8_t>(hex[i]);
  // nettle refuses weak keys; this key is fixed by the stored format either way.
  des_set_key(&ctx, key);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PasswordPassPhrase() {
  std::lock_guard lock(PhraseMutex());
  return Phrase();
}

void SetPasswordPassPhrase(std::string passPhrase) {
  std::lock_guard lock(PhraseMutex());
  Phrase() = passPhrase.empty() ? std::string(kDefaultPassPhrase) : std::move(passPhrase);
}

namespace {

// Passwords with a character beyond U+00FF: the UTF-8 bytes are enciphered instead of one byte
// per character. The marker is not hexadecimal, so no value of the older format starts with it
// and older readers refuse such a value instead of misreading it.
constexpr std::string_view kUnicodeMarker = "utf8:";

// Whether the format of one byte per character holds the text: valid UTF-8 with every character
// at most U+00FF.
bool FitsOneBytePerCharacter(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t length = Utf8SequenceLength(utf8, pos);
    if (length == 0 || length > 2 || (length == 2 && static_cast<unsigned char>(utf8[pos]) > 0xC3)) return false;
    pos += length;
  }
  return true;
}

// The bytes padded with NUL to whole DES blocks, each block enciphered on its own, as lower-case
// hexadecimal.
std::string Scramble(std::string bytes) {
  while (bytes.size() % DES_BLOCK_SIZE != 0) bytes += '\0';
  des_ctx ctx;
  MakeKey(ctx);
  std::string out;
  out.reserve(bytes.size() * 2);
  uint8_t block[DES_BLOCK_SIZE];
  for (size_t pos = 0; pos < bytes.size(); pos += DES_BLOCK_SIZE) {
    des_encrypt(&ctx, DES_BLOCK_SIZE, block, reinterpret_cast<const uint8_t*>(bytes.data() + pos));
    char hex[3];
    for (uint8_t b : block) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      out += hex;
    }
  }
  return out;
}

// The deciphered bytes without their trailing NULs; a trailing odd digit and an incomplete last
// block are ignored.
std::string Unscramble(std::string_view scrambled) {
  std::string bytes;
  for (size_t i = 0; i + 1 < scrambled.size(); i += 2) {
    int hi = HexDigit(scrambled[i]);
    int lo = HexDigit(scrambled[i + 1]);
    if (hi < 0 || lo < 0) throw std::runtime_error("Error: not a Hex String");
    bytes += static_cast<char>((hi << 4) | lo);
  }
  des_ctx ctx;
  MakeKey(ctx);
  std::string clear;
  uint8_t block[DES_BLOCK_SIZE];
  for (size_t pos = 0; pos + DES_BLOCK_SIZE <= bytes.size(); pos += DES_BLOCK_SIZE) {
    des_decrypt(&ctx, DES_BLOCK_SIZE, block, reinterpret_cast<const uint8_t*>(bytes.data() + pos));
    clear.append(reinterpret_cast<const char*>(block), DES_BLOCK_SIZE);
  }
  while (!clear.empty() && clear.back() == '\0') clear.pop_back();
  return clear;
}

}  // namespace

std::string EncryptPassword(std::string_view clearText) {
  if (!clearText.empty() && clearText.back() == '\0') throw std::runtime_error("Error: the last char is NULL char.");
  if (!FitsOneBytePerCharacter(clearText)) return std::string(kUnicodeMarker) + Scramble(std::string(clearText));
  std::string bytes;
  for (char32_t cp : CodePoints(clearText)) bytes += static_cast<char>(cp);
  return Scramble(std::move(bytes));
}

std::string DecryptPassword(std::string_view scrambled) {
  if (scrambled.substr(0, kUnicodeMarker.size()) == kUnicodeMarker) return Unscramble(scrambled.substr(kUnicodeMarker.size()));
  // Each byte is the character of that code (U+0000 to U+00FF).
  std::string utf8;
  for (char c : Unscramble(scrambled)) AppendUtf8(utf8, static_cast<unsigned char>(c));
  return utf8;
}

}  // namespace quarrow
