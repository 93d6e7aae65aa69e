#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(TextEncoding, DecodesByByteOrderMark) {
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  } cases[] = {
      {"plain", TextEncoding::Utf8, "plain"},
      {"\xEF\xBB\xBF\xC3\xA9", TextEncoding::Utf8Bom, "\xC3\xA9"},
      {std::string("\xFF\xFE" "A\0\xE9\0", 6), TextEncoding::Utf16LE, "A\xC3\xA9"},
      {std::string("\xFE\xFF\0A\0\xE9", 6), TextEncoding::Utf16BE, "A\xC3\xA9"},
      // A surrogate pair (U+1F600) and a lone surrogate, which becomes U+FFFD.
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8", 8), TextEncoding::Utf16LE, "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    DecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.text, c.text);
  }
}

TEST(TextEncoding, Utf16RoundTripKeepsCharactersOutsideTheBasicPlane) {
  // Runs of ASCII shorter than, as long as and longer than eight bytes, before, between and after
  // other characters.
  const std::string texts[] = {
      "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xF0\x90\x8D\x88",
      "12345678\xC3\xA9" "abcdefghijklmnopq\xF0\x9F\x98\x80" "1234567",
      "\xE4\xB8\xAD" "abcdefgh",
      "exactly sixteen!",
  };
  for (const std::string& text : texts) {
    for (auto encoding : {TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Utf8Bom}) {
      DecodedText decoded = DecodeText(EncodeText(text, encoding));
      EXPECT_EQ(decoded.text, text);
      EXPECT_EQ(decoded.encoding, encoding);
    }
  }
  EXPECT_EQ(EncodeText("abcdefgh\xC3\xA9", TextEncoding::Utf16LE),
            std::string("\xFF\xFE" "a\0b\0c\0d\0e\0f\0g\0h\0\xE9\0", 20));
}

}  // namespace
}  // namespace quarrow
