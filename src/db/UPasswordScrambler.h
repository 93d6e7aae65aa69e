#pragma once
// The reversible scrambling of stored passwords (registry entries and session-file sections):
// DES-ECB under a key derived from an MD5 digest of a pass phrase. Stored values written by earlier
// versions must keep reading back, so the byte layout is fixed: one byte per character, which
// holds characters up to U+00FF. A password with any other character is stored as "utf8:"
// followed by its enciphered UTF-8 bytes.
#include <string>
#include <string_view>

namespace quarrow {

// The pass phrase in force: config.ini [Security] PassPhrase, else the product's default.
std::string PasswordPassPhrase();
void SetPasswordPassPhrase(std::string passPhrase);

// Raises "Error: the last char is NULL char." for a password ending in U+0000.
std::string EncryptPassword(std::string_view clearText);
// Raises "Error: not a Hex String" for text that is not hexadecimal.
std::string DecryptPassword(std::string_view scrambled);

}  // namespace quarrow
