// "--gui [FILE]" as the first parameter asks for the window (with FILE opened in it); anything
// else stays the command line's, and --gui with more than one file is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UGuiRequest.h"

namespace quarrow {
namespace {

TEST(GuiRequestTest, OnlyALeadingGuiWithAtMostOneFileOpensTheWindow) {
  struct Case {
    std::vector<std::string> params;
    bool requested;
    const char* file;
    bool error;
  };
  const Case cases[] = {
      {{}, false, "", false},
      {{"--gui"}, true, "", false},
      {{"--gui", "/tmp/a b.uld"}, true, "/tmp/a b.uld", false},
      {{"--gui", "shop.ula"}, true, "shop.ula", false},
      {{"--gui", "a.uld", "b.uld"}, true, "", true},
      {{"--gui", "a.uld", "logfile=x.log"}, true, "", true},
      {{"--gui", ""}, true, "", true},
      {{"session=a.uld", "--gui"}, false, "", false},  // the command line refuses it as a key
      {{"session=a.uld"}, false, "", false},
      {{"--GUI", "a.uld"}, false, "", false},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& p : c.params) joined += "[" + p + "]";
    SCOPED_TRACE(joined);
    const TGuiRequest request = ParseGuiRequest(c.params);
    EXPECT_EQ(request.Requested, c.requested);
    EXPECT_EQ(request.SessionFile, c.file);
    EXPECT_EQ(!request.Error.empty(), c.error) << request.Error;
  }
}

}  // namespace
}  // namespace quarrow
