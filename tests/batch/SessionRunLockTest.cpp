// One run at a time per session file: a second run of a session while the first still holds it
// stops with status 1 before it logs on; other sessions go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "batch/USessionRunLock.h"
#include "platform/FileSystem.h"
#include "support/CommandLineFixture.h"

namespace quarrow::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string Running(const std::string& session) {
  return "session file " + session + " is already running (process " + std::to_string(::getpid()) + ")";
}

TEST(SessionRunLockTest, OneHolderPerSessionFileWhateverPathNamesIt) {
  TempDir dir;
  WriteBytes(dir.File("a.uld"), "");
  WriteBytes(dir.File("b.uld"), "");
  ::symlink(dir.File("a.uld").c_str(), dir.File("link.uld").c_str());
  // Kept in the runtime folder, not beside the session, whose folder may be read-only.
  EXPECT_THAT(SessionLockFile(dir.File("a.uld")), StartsWith(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quarrow/a.uld."));
  EXPECT_EQ(SessionLockFile(dir.File("link.uld")), SessionLockFile(dir.File("a.uld")));
  EXPECT_NE(SessionLockFile(dir.File("b.uld")), SessionLockFile(dir.File("a.uld")));
  {
    TSessionRunLock held(dir.File("a.uld"));
    for (const std::string& same : {dir.File("a.uld"), dir.File("link.uld"), dir.Path() + "/./a.uld"}) {
      std::string refusal;
      EXPECT_EQ(LockSessionRun(same, refusal), nullptr) << same;
      EXPECT_EQ(refusal, Running(same));
    }
    std::string refusal;
    EXPECT_NE(LockSessionRun(dir.File("b.uld"), refusal), nullptr);
    EXPECT_EQ(refusal, "");
  }
  // Released with its holder.
  EXPECT_NO_THROW(TSessionRunLock again(dir.File("a.uld")));
  // Nothing to lock for a session that is not there; the run reports the missing file itself.
  std::string refusal;
  EXPECT_EQ(LockSessionRun(dir.File("missing.uld"), refusal), nullptr);
  EXPECT_EQ(refusal, "");
}

TEST_F(CommandLineTest, ASessionAlreadyRunningIsRefusedBeforeTheLogon) {
  const std::string busy = Session("busy.uld", LogonSections("wrong password"));
  const std::string other = Session("other.uld", LogonSections());
  const TSessionRunLock held(busy);  // this test process stands for the first run
  ProcessResult r = Quarrow({"session=" + busy, "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr(Running(busy)));
  EXPECT_THAT(Log(), HasSubstr(Running(busy)));
  // The logon with the wrong password never happened.
  EXPECT_THAT(r.err + Log(), Not(HasSubstr("log on")));

  // Another session runs meanwhile.
  r = Quarrow({"session=" + other, "logfile=run.log"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TargetCount(), "3");

  // A workspace runs its other sessions and reports the busy one.
  WriteBytes(dir.File("both.txt"), busy + "\n" + other + "\n");
  r = Quarrow({"workspace=both.txt", "logfile=run.log", "sqlite_database=" + dir.File("source.db"),
               "mssql_server=127.0.0.1", "mssql_port=" + std::to_string(server.Port()), "mssql_username=sa",
               std::string("mssql_password=") + TdsTestServer::kPassword, "mssql_auth=SERVER", "mssql_database=master"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr(Running(busy)));
  EXPECT_EQ(TargetCount(), "6");
}

}  // namespace
}  // namespace quarrow::test
