// The usage text is the short reference; the man page and docs/sessions.md are the long one.
// These tests keep the three telling the same story: every key the usage names is explained in
// the man page, and the usage tells where the long reference is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/UUsage.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using ::testing::HasSubstr;

std::string SourceFile(const std::string& relative) { return std::string(QUARROW_SOURCE_DIR) + "/" + relative; }

// The "key=" names of the usage text, in lower case as the command line spells them.
std::set<std::string> UsageKeys() {
  std::set<std::string> keys;
  const std::string text = UsageText("quarrow");
  static const std::regex kKey(R"(([a-z][a-z_]*)=)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kKey); it != std::sregex_iterator(); ++it) {
    keys.insert((*it)[1]);
  }
  return keys;
}

TEST(UsageDocsTest, UsageEndsByPointingToTheSessionReferenceAndTheManPage) {
  std::string text = UsageText("quarrow");
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  std::string last = text.substr(0, text.size() - 1);
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_THAT(last, HasSubstr("docs/sessions.md"));
  EXPECT_THAT(last, HasSubstr("man quarrow"));
}

TEST(UsageDocsTest, ManPageExplainsEveryKeyOfTheUsage) {
  const std::string man = test::ReadBytes(SourceFile("docs/quarrow.1"));
  const std::set<std::string> keys = UsageKeys();
  // A usage text without its job and logon keys would make this test pass on nothing.
  ASSERT_GE(keys.size(), 17u);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // Keys are set in bold in a .TP entry ("\fBkey=\fR...") or in a .B/.BI line ("key=").
    EXPECT_THAT(man, HasSubstr(key + "="));
  }
}

TEST(UsageDocsTest, SessionReferenceNamesEveryLogonKeyOfTheUsage) {
  const std::string doc = test::ReadBytes(SourceFile("docs/sessions.md"));
  for (const std::string& key : UsageKeys()) {
    if (key.rfind("sqlite_", 0) != 0 && key.rfind("mssql_", 0) != 0) continue;
    SCOPED_TRACE(key);
    EXPECT_THAT(doc, HasSubstr("`" + key + "`"));
  }
}

}  // namespace
}  // namespace quarrow
