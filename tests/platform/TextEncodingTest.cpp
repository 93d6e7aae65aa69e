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

// Files that Windows tools wrote in the ANSI code page: any text that is not valid UTF-8 is
// Windows-1252 as a whole, so one stray byte does not leave the rest half decoded.
TEST(TextEncoding, TextThatIsNotUtf8IsWindows1252) {
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  } cases[] = {
      {"valid UTF-8 stays UTF-8", "Bestellungen_\xC3\xBC \xE2\x82\xAC", TextEncoding::Utf8, "Bestellungen_\xC3\xBC \xE2\x82\xAC"},
      {"Latin letters", "Bestellungen_\xFC", TextEncoding::Windows1252, "Bestellungen_\xC3\xBC"},
      {"the 0x80 to 0x9F block", "\x80\x8A\x9F\x93", TextEncoding::Windows1252, "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xE2\x80\x9C"},
      {"codes 1252 leaves undefined", "\x81\x8D\x8F\x90\x9D", TextEncoding::Windows1252,
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"a UTF-8 text with one stray byte", "\xC3\xBC=\xFC", TextEncoding::Windows1252, "\xC3\x83\xC2\xBC=\xC3\xBC"},
      {"an overlong form", "\xC0\xAF", TextEncoding::Windows1252, "\xC3\x80\xC2\xAF"},
      {"an encoded surrogate", "\xED\xA0\x80", TextEncoding::Windows1252, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"a sequence cut at the end", "abc\xE2\x82", TextEncoding::Windows1252, "abc\xC3\xA2\xE2\x80\x9A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedText decoded = DecodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(EncodeText(decoded.text, decoded.encoding), c.bytes) << "written back as it came";
  }
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  DecodedText decoded = DecodeText(everyByte);
  EXPECT_EQ(decoded.encoding, TextEncoding::Windows1252);
  EXPECT_EQ(EncodeText(decoded.text, TextEncoding::Windows1252), everyByte);
}

TEST(TextEncoding, Windows1252TextThatNoLongerFitsIsWrittenAsUtf16) {
  EXPECT_TRUE(FitsEncoding("Stra\xC3\x9F" "e \xE2\x82\xAC \xC5\xB8", TextEncoding::Windows1252));
  EXPECT_FALSE(FitsEncoding("\xE6\x95\xB0", TextEncoding::Windows1252));
  EXPECT_FALSE(FitsEncoding("\xC4\x80", TextEncoding::Windows1252)) << "U+0100";
  EXPECT_TRUE(FitsEncoding("\xE6\x95\xB0", TextEncoding::Utf8));
  EXPECT_THROW(EncodeText("\xE6\x95\xB0", TextEncoding::Windows1252), std::runtime_error);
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
