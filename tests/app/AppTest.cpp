#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/UClassRegistrations.h"
#include "app/UQuarrow.h"
#include "base/EAbort.h"
#include "base/ULog.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProgramClasses(); }
  void TearDown() override {
    TApp::FreeInstance();
    TDBToDB::SetGuiRunner(nullptr);
  }
};

TEST(AppName, IsTheFileNameWithoutTheFirstExactDotExe) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/usr/bin/quarrow", "quarrow"},
               {"/opt/x/Data Copy.exe", "Data Copy"},
               {"TOOL.EXE", "TOOL.EXE"},
               {"a.exe.exe", "a.exe"},
               {"./my.executable", "mycutable"}};
  for (const auto& c : cases) EXPECT_EQ(AppNameFromExecutable(c.path), c.name) << c.path;
}

TEST_F(AppTest, AccessorsWithoutSingletonRaise) {
  struct Case {
    std::function<void()> access;
    const char* message;
  } cases[] = {{[] { TApp::Instance(); }, "TApp not create."},
               {[] { TConvertApp::Instance(); }, "TConvertApp not create."},
               {[] { TDBConvertApp::Instance(); }, "TDBConvertApp not create."}};
  for (const auto& c : cases) {
    try {
      c.access();
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_FALSE(TConvertApp::IsGUIRunning());
}

TEST_F(AppTest, BuildsOneFactoryPerSideForSqliteToMsSql) {
  TQuarrow& app = TQuarrow::Instance("/usr/bin/quarrow", {"session=x.uld"});
  EXPECT_EQ(&TDBConvertApp::Instance(), &app);
  EXPECT_EQ(app.AppName, "quarrow");
  EXPECT_EQ(app.SourceDBKind, "Sqlite");
  EXPECT_EQ(app.DestDBKind, "MsSql");
  ASSERT_NE(app.SourceDBFactory(), nullptr);
  ASSERT_NE(app.DestDBFactory(), nullptr);
  EXPECT_NE(app.SourceDBFactory(), app.DestDBFactory());
  EXPECT_EQ(app.SourceDBFactory()->GetConnection().ProviderName, "SQLite");
  EXPECT_EQ(app.DestDBFactory()->GetConnection().ProviderName, "SQL Server");
  EXPECT_EQ(app.DestConvertFactory()->GetDBKind(), "MsSql");
  EXPECT_EQ(app.SourceDBFactory()->GetDictionary().ClassName(), "TSqliteDBDictionary");
  EXPECT_TRUE(DateTimeAsIsoText());
  EXPECT_EQ(app.DatabaseInformation(true), "") << "not connected";
}

TEST_F(AppTest, SecondConstructionAbortsSilentlyAndKeepsTheFirst) {
  TQuarrow& first = TQuarrow::Instance("quarrow", {"a=1"});
  EXPECT_EQ(&TQuarrow::Instance("other", {}), &first);
  EXPECT_EQ(TApp::Instance().AppName, "quarrow");
}

TEST_F(AppTest, SystemInfoHasOperatingSystemLanguageAndDecimalSeparator) {
  TQuarrow& app = TQuarrow::Instance("quarrow", {"a=1"});
  EXPECT_THAT(app.GetSystemInfo(), MatchesRegex(".+\nSystem Language: .+\nSystem Decimal Separator: \\."));
}

TEST_F(AppTest, AnyParameterSelectsTheCommandLineAndAnUnknownOneRunsNoJob) {
  TQuarrow& app = TQuarrow::Instance("quarrow", {"/unknown"});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.Run(), kExitNoJob);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("no job selected"));
  EXPECT_FALSE(app.IsGUI);
  EXPECT_FALSE(DirectoryExists(ConfigHomeFolder() + "/quarrow")) << "the command line writes no error log";
}

TEST_F(AppTest, WindowedModeLogsErrorsToExceptionLogInTheAppFolder) {
  TQuarrow& app = TQuarrow::Instance("/opt/Data Copy.exe", {});
  bool ran = false;
  TDBToDB::SetGuiRunner([&](TDBToDB& running) {
    ran = true;
    EXPECT_TRUE(running.IsGUI);
    EXPECT_TRUE(TConvertApp::IsGUIRunning());
    running.HandleException(std::runtime_error("boom"));
    TLog::Global().Info("info stays out of the error log");
    return 0;
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.Run(), kExitSuccess);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "boom\n");
  EXPECT_TRUE(ran);
  std::string log = test::ReadBytes(ConfigHomeFolder() + "/Data Copy/exception.log");
  EXPECT_THAT(log, MatchesRegex("\\[[^]]+\\] \\[error\\]\tboom\n"));
}

TEST_F(AppTest, WindowedModeWithoutTheWindowFailsWithAHint) {
  TQuarrow& app = TQuarrow::Instance("quarrow", {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.Run(), kExitFailure);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("the window is not part of this build"));
  EXPECT_TRUE(DirectoryExists(ConfigHomeFolder() + "/quarrow"));
}

// The executable itself: usage and the exit codes a script relies on.
TEST(QuarrowBinary, HelpVersionAndNoJobExitCodes) {
  struct Case {
    const char* args;
    int exitCode;
    const char* output;
  } cases[] = {{"--help", 0, "Usage: quarrow"},   {"-h", 0, "Usage: quarrow"},  {"'/?'", 0, "Usage: quarrow"},
               {"--version", 0, "Quarrow "},       {"", 1, "for the command line"},
               {"parallel=2", 2, "no job selected"}, {"nothing=here", 2, "unknown key nothing="},
               // --gui asks for the window (none here); it takes one session file and no keys.
               {"--gui", 1, "for the command line"},  {"--gui shop.uld", 1, "for the command line"},
               {"--gui a.uld b.uld", 2, "--gui takes one session file"},
               {"--gui a.uld logfile=x.log", 2, "--gui takes one session file"}};
  for (const auto& c : cases) {
    // Without parameters: no window where the build has none, and none without a display.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + std::string(QUARROW_BINARY) +
                          " " + c.args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
    EXPECT_THAT(output, HasSubstr(c.output)) << c.args;
  }
}

}  // namespace
}  // namespace quarrow
