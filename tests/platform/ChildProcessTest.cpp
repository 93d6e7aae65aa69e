// Programs run from an argument vector: what they read and print, how they end, and that no
// argument is ever read by a shell.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/ChildProcess.h"

namespace quarrow {
namespace {

TEST(ChildProcessTest, InputOutputErrorsAndExitStatus) {
  struct Case {
    std::vector<std::string> argv;
    std::string input;
    int exitStatus;
    std::string output;
    std::string errors;
  };
  const std::string big(300000, 'x');  // more than a pipe holds, both ways at once
  const std::vector<Case> cases = {
      {{"/bin/sh", "-c", "cat; echo oops >&2; exit 3"}, "line one\nline two\n", 3, "line one\nline two\n", "oops\n"},
      {{"cat"}, big, 0, big, ""},
      {{"/bin/sh", "-c", "kill -TERM $$"}, "", 128 + 15, "", ""},
      // Arguments reach the program as they are: no shell expands them.
      {{"printf", "%s|", "$(id)", "a b", "*", "'q'"}, "", 0, "$(id)|a b|*|'q'|", ""},
      // A program that reads nothing still ends.
      {{"true"}, big, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.front());
    const ProgramResult result = RunProgram(c.argv, c.input);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
  }
}

TEST(ChildProcessTest, AProgramThatCannotStartIsAnError) {
  EXPECT_THROW(RunProgram({"/nonexistent/program"}), std::runtime_error);
  EXPECT_THROW(RunProgramAttached({"no-such-program-anywhere"}), std::runtime_error);
  EXPECT_THROW(RunProgram({}), std::invalid_argument);
  EXPECT_FALSE(ProgramExists("no-such-program-anywhere"));
  EXPECT_FALSE(ProgramExists("/etc/passwd"));
  EXPECT_TRUE(ProgramExists("sh"));
  EXPECT_TRUE(ProgramExists("/bin/sh"));
}

TEST(ChildProcessTest, AttachedProgramPassesOnItsExitStatus) {
  EXPECT_EQ(RunProgramAttached({"/bin/sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(RunProgramAttached({"true"}), 0);
}

}  // namespace
}  // namespace quarrow
