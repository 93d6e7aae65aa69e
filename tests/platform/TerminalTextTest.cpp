#include "platform/TerminalText.h"

#include <gtest/gtest.h>

namespace quarrow {
namespace {

TEST(TerminalText, ControlCharactersAndStrayBytesAreEscaped) {
  struct Case {
    const char* name;
    std::string text;
    std::string lines;  // TerminalText: line breaks and tabs kept
    std::string line;   // TerminalLineText: one line
  } cases[] = {
      {"printable text", "Bestellungen_\xC3\xBC \xE6\x95\xB0 \xF0\x9F\x98\x80 C:\\data", "Bestellungen_\xC3\xBC \xE6\x95\xB0 \xF0\x9F\x98\x80 C:\\data",
       "Bestellungen_\xC3\xBC \xE6\x95\xB0 \xF0\x9F\x98\x80 C:\\data"},
      {"escape sequences", "a\x1b[2J\x1b]0;title\x07z", "a\\x1b[2J\\x1b]0;title\\x07z", "a\\x1b[2J\\x1b]0;title\\x07z"},
      {"backspace, NUL and DEL", std::string("x\b\0\x7fy", 5), "x\\x08\\x00\\x7fy", "x\\x08\\x00\\x7fy"},
      {"C1 controls such as CSI", "\xC2\x9B" "2J\xC2\x85", "\\u009b2J\\u0085", "\\u009b2J\\u0085"},
      {"bytes that are not UTF-8", "\xFF\xC3(\xE2\x82", "\\xff\\xc3(\\xe2\\x82", "\\xff\\xc3(\\xe2\\x82"},
      {"line breaks and tabs", "one\ntwo\tthree\r\nfour\rfive", "one\ntwo\tthree\nfour\\x0dfive",
       "one\\x0atwo\\x09three\\x0d\\x0afour\\x0dfive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TerminalText(c.text), c.lines);
    EXPECT_EQ(TerminalLineText(c.text), c.line);
  }
}

}  // namespace
}  // namespace quarrow
