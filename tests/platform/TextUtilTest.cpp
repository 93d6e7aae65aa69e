#include <gtest/gtest.h>

#include "platform/TextUtil.h"

namespace quarrow {
namespace {

TEST(TextUtil, ReplaceAllReplacesEveryNonOverlappingHitLeftToRight) {
  struct Case {
    std::string text, from, to, expected;
  };
  const Case cases[] = {
      {"1.234.567,89", ".", "", "1234567,89"},
      {"1,5", ",", ".", "1.5"},
      {"aaa", "aa", "b", "ba"},         // hits do not overlap
      {"a.b", ".", "..", "a..b"},       // the replacement is not searched again
      {"..", ".", "xyz", "xyzxyz"},
      {"no hit", ",", ".", "no hit"},
      {"", ",", ".", ""},
      {"abc", "", "x", "abc"},          // an empty pattern changes nothing
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected) << c.text;
}

}  // namespace
}  // namespace quarrow
