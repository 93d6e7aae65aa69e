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

// Where a text stops being UTF-8, ASCII runs of every length around the place included.
TEST(TextEncoding, FindsTheFirstByteThatIsNotUtf8) {
  const size_t kValid = std::string_view::npos;
  struct Case {
    std::string text;
    size_t offset;
  } cases[] = {
      {"", kValid},
      {"plain ascii text, longer than eight", kValid},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \xEF\xBF\xBD", kValid},  // U+FFFD itself is a character
      {"Caf\xE9", 3},                                     // Latin-1
      {"abcdefghijkl\x93quoted\x94", 12},                  // Windows-1252 quotes after an ASCII run
      {"\xC3", 0},                                         // cut short
      {"ab\xC0\xAF", 2},                                   // overlong
      {"\xED\xA0\x80", 0},                                 // a surrogate
      {"\xF4\x90\x80\x80", 0},                             // beyond U+10FFFF
      {"\xE4\xB8\xAD\xFF", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(InvalidUtf8Offset(c.text), c.offset) << c.text;
}

TEST(TextEncoding, ReadsWindows1252) {
  std::string out = "x";
  AppendCp1252AsUtf8(out, "Caf\xE9 \x80 \x93q\x94 \x81 \xFF");
  EXPECT_EQ(out, "xCaf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81 \xC3\xBF");
}

}  // namespace
}  // namespace quarrow
