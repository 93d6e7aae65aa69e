// The usage text is the short reference; the man page and docs/sessions.md are the long one.
// These tests keep the three telling the same story: every key the usage names is explained in
// the man page, and the usage tells where the long reference is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/UCommandUsage.h"
#include "app/UUsage.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using ::testing::HasSubstr;

std::string SourceFile(const std::string& relative) { return std::string(QUARROW_SOURCE_DIR) + "/" + relative; }

// The "key=" names of the usage lines after the one that starts with `from` (the first line,
// "Usage: quarrow [key=value ...]", names no key), up to the first blank line when `paragraph`.
std::set<std::string> UsageKeys(const std::string& from, bool paragraph,
                                const std::string& text = UsageText("quarrow")) {
  std::set<std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool inside = false;
  static const std::regex kKey(R"((?:^|\s)([a-z][a-z_]*)=)");
  while (std::getline(lines, line)) {
    if (!inside) {
      inside = line.rfind(from, 0) == 0;
      continue;
    }
    if (paragraph && line.empty()) break;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kKey); it != std::sregex_iterator(); ++it) {
      keys.insert((*it)[1]);
    }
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
  const std::set<std::string> keys = UsageKeys("Usage:", false);
  // A usage text without its job and logon keys would make this test pass on nothing.
  ASSERT_GE(keys.size(), 17u);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // Keys are set in bold in a .TP entry ("\fBkey=\fR...") or in a .B/.BI line ("key=").
    EXPECT_NE(man.find(key + "="), std::string::npos) << "docs/quarrow.1 does not explain " << key << "=";
  }
}

TEST(UsageDocsTest, ManPageExplainsEveryKeyOfTheCommands) {
  const std::string man = test::ReadBytes(SourceFile("docs/quarrow.1"));
  for (const char* topic : {"copy", "script", "schedule"}) {
    SCOPED_TRACE(topic);
    EXPECT_EQ(CommandUsageTopic({"--help", topic}), topic);
    const std::set<std::string> keys = UsageKeys("Usage:", false, CommandUsageText("quarrow", topic));
    ASSERT_GE(keys.size(), 3u);
    for (const std::string& key : keys) {
      EXPECT_NE(man.find(key + "="), std::string::npos) << "docs/quarrow.1 does not explain " << key << "=";
    }
  }
  EXPECT_EQ(CommandUsageTopic({"--help", "session"}), "");
  EXPECT_EQ(CommandUsageTopic({"copy", "--help"}), "");
}

TEST(UsageDocsTest, SessionReferenceNamesEveryLogonKeyOfTheUsage) {
  const std::string doc = test::ReadBytes(SourceFile("docs/sessions.md"));
  const std::set<std::string> keys = UsageKeys("Logon keys", true);
  ASSERT_GE(keys.size(), 9u);
  for (const std::string& key : keys) {
    EXPECT_NE(doc.find("`" + key + "`"), std::string::npos) << "docs/sessions.md does not name " << key;
  }
}

}  // namespace
}  // namespace quarrow
