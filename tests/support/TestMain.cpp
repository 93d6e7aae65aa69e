// Every test process gets a home and configuration folder of its own, so nothing a test writes
// (registry store, config.ini, logs) reaches the user's files or another test running in parallel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/LocaleInfo.h"
#include "support/TempDir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  auto home = std::make_unique<quarrow::test::TempDir>();
  ::setenv("HOME", home->Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home->Path() + "/.config").c_str(), 1);
  quarrow::SetCurrentLocale(quarrow::LocaleFacts{});
  int result = RUN_ALL_TESTS();
  home.reset();
  return result;
}
