// Every test gets a home, configuration, data, state and runtime folder of its own, so nothing a
// test writes (registry store, config.ini, logs, scripts, run locks) reaches the user's files,
// another test process running in parallel, or the next test when the whole suite runs as one
// process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/LocaleInfo.h"
#include "support/TempDir.h"

namespace {

void UseHome(const quarrow::test::TempDir& home) {
  ::setenv("HOME", home.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home.Path() + "/.local/state").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.Path() + "/.local/share").c_str(), 1);
  // Run locks live here; the user's own runtime folder may also hold a running systemd.
  const std::string runtime = home.Path() + "/run";
  ::mkdir(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// Suite set-up and tear-down run outside any test: they get the process's own home.
class FreshHomePerTest : public ::testing::EmptyTestEventListener {
 public:
  FreshHomePerTest() { UseHome(processHome_); }
  void OnTestStart(const ::testing::TestInfo& /*test*/) override {
    testHome_ = std::make_unique<quarrow::test::TempDir>();
    UseHome(*testHome_);
  }
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    UseHome(processHome_);
    testHome_.reset();
  }

 private:
  quarrow::test::TempDir processHome_;
  std::unique_ptr<quarrow::test::TempDir> testHome_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest);  // gtest owns listeners
  quarrow::SetCurrentLocale(quarrow::LocaleFacts{});
  return RUN_ALL_TESTS();
}
