// The server names the SQL Server logon offers from freetds.conf.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/UFreeTdsServers.h"

namespace quarrow::ui {
namespace {

TEST(FreeTdsServersTest, SectionNamesWithoutGlobalAndDuplicates) {
  struct Case {
    const char* conf;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"", {}},
      {"[global]\n  tds version = auto\n", {}},
      {"[global]\n[egServer73]\n\thost = ntmachine\n  [ warehouse ]  \n", {"egServer73", "warehouse"}},
      {"[GLOBAL]\n[a]\n[a]\n[b]\n", {"a", "b"}},
      {"; [commented]\n# [also]\nhost = [x]\n[]\n[real]\n", {"real"}},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.conf);
    EXPECT_EQ(FreeTdsServerNames(in), c.names) << c.conf;
  }
}

}  // namespace
}  // namespace quarrow::ui
