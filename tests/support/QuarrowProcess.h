#pragma once
// The quarrow binary run as a child process, as cron or a shell script runs it, from a folder of
// the test's: what it printed and how it ended.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TextUtil.h"
#include "support/TempDir.h"
#include "support/TdsTestServer.h"

namespace quarrow::test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit by itself (a signal ended it)
  std::string out;
  std::string err;
};

// Runs quarrow with `args` in `dir`; its standard output and error go to files there.
inline ProcessResult RunQuarrow(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + ShellQuote(dir.Path()) + " && " + ShellQuote(QUARROW_BINARY);
  for (const auto& a : args) command += " " + ShellQuote(a);
  command += " >" + ShellQuote(dir.File("stdout.txt")) + " 2>" + ShellQuote(dir.File("stderr.txt"));
  int status = std::system(command.c_str());
  ProcessResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadBytes(dir.File("stdout.txt"));
  r.err = ReadBytes(dir.File("stderr.txt"));
  return r;
}

// Replaces the config.ini that quarrow processes started from the test read.
inline void WriteProductConfig(const std::string& text) { WriteBytes(AppDataFolder("Quarrow") + "config.ini", text); }

// The [SourceDB] and [TargetDB] sections of a session file run against `server`.
inline std::string LogonSections(const std::string& sourcePath, const TdsTestServer& server,
                                 const std::string& password = TdsTestServer::kPassword) {
  return "[SourceDB]\r\nDatabase=" + sourcePath + "\r\n[TargetDB]\r\nServer=127.0.0.1\r\nPort=" +
         std::to_string(server.Port()) + "\r\nAuthentication=SQL Server Authentication\r\nUsername=sa\r\n"
         "Password=" + password + "\r\nDatabase=master\r\n";
}

}  // namespace quarrow::test
