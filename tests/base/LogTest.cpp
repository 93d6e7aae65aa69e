#include "base/ULog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/LocaleInfo.h"
#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace quarrow {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Collects what reaches it, to see order and filtering.
class RecordingAppender : public TLogAppender {
 public:
  RecordingAppender(std::vector<std::string>& sink, std::string tag) : sink_(sink), tag_(std::move(tag)) {}
  void Append(const std::string& text) override { sink_.push_back(tag_ + ":" + text); }

 private:
  std::vector<std::string>& sink_;
  std::string tag_;
};

TEST(Log, AppendersFilterByLevelAndReceiveInTheOrderAdded) {
  std::vector<std::string> seen;
  RecordingAppender all(seen, "all");
  RecordingAppender errors(seen, "err");
  errors.Level = kLogError;
  TLogger& logger = TLog::GetLogger("order-test");
  logger.AddAppender(&all);
  logger.AddAppender(&errors);
  logger.Info("started");
  logger.Error("failed");
  // An unknown level passes by its number but is tagged as debug.
  logger.Log(7, "odd level");
  logger.Log(kLogWarn, "careful");
  logger.RemoveAppender(&all);
  logger.RemoveAppender(&errors);
  EXPECT_THAT(seen, ElementsAre("all:[info]\tstarted", "all:[error]\tfailed", "err:[error]\tfailed",
                                "all:[debug]\todd level", "err:[debug]\todd level", "all:[warn]\tcareful"));
}

TEST(Log, LoggerNamesIgnoreCase) {
  EXPECT_EQ(&TLog::GetLogger("CMDLINE"), &TLog::GetLogger("cmdline"));
  EXPECT_EQ(&TLog::Global(), &TLog::GetLogger("global"));
}

TEST(Log, FileLinesCarryMillisecondTimeStampInTheLocaleTimeSeparator) {
  test::TempDir dir;
  std::string file = dir.File("run.log");
  TFileLogAppender appender(file);
  appender.Level = kLogInfo;
  TLogger& logger = TLog::GetLogger("file-test");
  logger.AddAppender(&appender);
  logger.Error("Can not logon Target DB, no cmd params, no ini values.");
  logger.Debug("not kept");
  LocaleFacts dotted;
  dotted.timeSeparator = ".";
  SetCurrentLocale(dotted);
  logger.Info("second");
  SetCurrentLocale(LocaleFacts{});
  logger.RemoveAppender(&appender);
  std::vector<std::string> lines;
  std::string content = test::ReadBytes(file);
  for (size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(content.substr(start, end - start));
  }
  EXPECT_THAT(lines, ElementsAre(MatchesRegex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\\] "
                                              "\\[error\\]\tCan not logon Target DB, no cmd params, no ini values\\."),
                                 MatchesRegex("\\[[0-9-]{10} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.[0-9]{3}\\] "
                                              "\\[info\\]\tsecond")));
}

TEST(Log, EmptyFileNameWritesNothing) {
  test::TempDir dir;
  // The folder is removed at the end of the test; the tests after it run where they started.
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  TFileLogAppender appender("");
  appender.Append("[info]\tnothing");
  AppendLine("", "nothing");
  AppendTextLine("nothing", "");
  WriteTextFile("nothing", "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  std::filesystem::current_path(before);
}

TEST(Log, UnwritableFileRaisesWithTheSystemErrorText) {
  test::TempDir dir;
  std::string file = dir.File("no/such/folder/x.log");
  try {
    AppendLine(file, "text");
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open \"" + file + "\": No such file or directory");
  }
  EXPECT_EQ(TryWriteFile(file), "Cannot open \"" + file + "\": No such file or directory");
  EXPECT_EQ(TryWriteFile(dir.File("ok.txt")), "");
  EXPECT_EQ(test::ReadBytes(dir.File("ok.txt")), "\n");
}

TEST(Log, TextFileHelpersAppendAndReplace) {
  test::TempDir dir;
  std::string file = dir.File("t.txt");
  AppendTextLine("a", file);
  AppendTextLine("b", file);
  EXPECT_EQ(test::ReadBytes(file), "a\nb\n");
  WriteTextFile("c", file);
  EXPECT_EQ(test::ReadBytes(file), "c\n");
}

TEST(Log, MemoryLogIsCutOnEvery1001stAppendAndMarked) {
  TMemoryLogAppender log(2000);
  std::string payload(40, 'p');
  for (int i = 0; i < 1000; ++i) log.Append("[debug]\t" + payload);
  EXPECT_EQ(log.Lines.size(), 1000u) << "no cut before the 1001st append";
  EXPECT_GT(log.GetText().size(), 2000u);
  log.Append("[debug]\tlast");
  std::string text = log.GetText();
  EXPECT_LE(text.size(), 2001u);
  EXPECT_EQ(text.substr(0, 6), "......");
  EXPECT_THAT(log.Lines.back(), MatchesRegex(".*\t\\[debug\\]\tlast"));
}

TEST(Log, DebugLogKeepsAtMostItsCapAfter1001Appends) {
  TDebugHelper::ClearDebugLog();
  std::string payload(1000, 'd');
  for (int i = 0; i < 1001; ++i) TLog::Global().Debug(payload);
  std::string text = TDebugHelper::GetDebugLog();
  EXPECT_LE(text.size(), TDebugHelper::kDebugLogMaxLength + 1);
  EXPECT_EQ(text.substr(0, 6), "......");
  TDebugHelper::ClearDebugLog();
  EXPECT_EQ(TDebugHelper::GetDebugLog(), "");
}

TEST(Log, ErrorMemoryLogTakesOnlyErrorsAndIsClearedByTheReport) {
  TExceptionStat::Start();
  TLog::Global().Info("fine");
  EXPECT_EQ(TExceptionStat::ErrorLog()->GetText(), "");
  TLog::Global().Error("broken");
  EXPECT_THAT(TExceptionStat::ErrorLog()->GetText(), MatchesRegex(".*\t\\[error\\]\tbroken\n"));
  ::testing::internal::CaptureStderr();
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::StartsWith("Convert Has Exception.\n"));
  EXPECT_EQ(TExceptionStat::ErrorLog()->GetText(), "");
  TExceptionStat::Stop();
  EXPECT_EQ(TExceptionStat::ErrorLog(), nullptr);
}

// What a terminal received through its pseudo-terminal master; empty when nothing came.
std::string ReadTerminal(int master) {
  std::string got;
  char buffer[512];
  pollfd waiting{master, POLLIN, 0};
  while (::poll(&waiting, 1, 200) > 0) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// logfile=/dev/tty shows the log on a terminal, where a table name must not move the cursor or
// retitle the window; an ordinary log file keeps the text as it was.
TEST(Log, ALogFileThatIsATerminalGetsControlCharactersEscaped) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
  ASSERT_TRUE(master);
  ASSERT_EQ(::grantpt(master.get()), 0);
  ASSERT_EQ(::unlockpt(master.get()), 0);
  std::string terminal = ::ptsname(master.get());
  // Held open so the terminal keeps what is written while the log closes its own descriptor.
  UniqueFd held(::open(terminal.c_str(), O_RDWR | O_NOCTTY));
  ASSERT_TRUE(held);
  AppendLine(terminal, "table \x1b[2Jgone\x07");
  std::string shown = ReadTerminal(master.get());
  EXPECT_NE(shown.find("] table \\x1b[2Jgone\\x07"), std::string::npos) << shown;
  EXPECT_EQ(shown.find_first_of("\x1b\x07"), std::string::npos) << shown;

  test::TempDir dir;
  AppendLine(dir.File("run.log"), "table \x1b[2Jgone\x07");
  EXPECT_NE(test::ReadBytes(dir.File("run.log")).find("] table \x1b[2Jgone\x07\n"), std::string::npos);
}

}  // namespace
}  // namespace quarrow
