#include "app/UUsage.h"

#include <algorithm>

#include "batch/UCmdLineKeys.h"

namespace quarrow {

namespace {

bool IsHelpWord(const std::string& param) { return param == "/?" || param == "-h" || param == "--help"; }

// One line per key of `group`: "  name=TAKES" in a column, then its help.
std::string KeyLines(TCmdLineKeyGroup group) {
  std::string lines;
  for (const TCmdLineKey& key : CmdLineKeys()) {
    if (key.Group != group) continue;
    std::string left = "  " + std::string(key.Name) + (key.Takes.empty() ? "" : "=" + std::string(key.Takes));
    left.resize(std::max<size_t>(left.size() + 2, 28), ' ');
    lines += left + std::string(key.Help) + "\n";
  }
  return lines;
}

}  // namespace

bool IsUsageRequest(const std::vector<std::string>& params) {
  // Asked for anywhere, help is all that happens: "quarrow session=x --help" runs nothing.
  return std::any_of(params.begin(), params.end(), IsHelpWord);
}

bool IsVersionRequest(const std::vector<std::string>& params) {
  return std::find(params.begin(), params.end(), "--version") != params.end();
}

std::string UsageLine(const std::string& appName) {
  return "Usage: " + appName + " [copy|script|schedule] [--dry-run] key=value ...";
}

std::string UsageText(const std::string& appName) {
  return UsageLine(appName) + "\n"
         "Copies data from a SQLite database into Microsoft SQL Server.\n"
         "\n"
         "Jobs (one per run):\n" + KeyLines(TCmdLineKeyGroup::Job) +
         "\n"
         "  copy KEYS                 copy without a session file (" + appName + " --help copy)\n"
         "  script KEYS               write the shell script that runs a session (--help script)\n"
         "  schedule add|list|run|delete KEYS  run a session on a schedule (--help schedule)\n"
         "\n"
         "How it runs:\n" + KeyLines(TCmdLineKeyGroup::Run) +
         "\n"
         "Copy and script keys:\n" + KeyLines(TCmdLineKeyGroup::Copy) +
         "\n"
         "Schedule keys:\n" + KeyLines(TCmdLineKeyGroup::Schedule) +
         "\n"
         "Logon keys (else taken from the session file's SourceDB/TargetDB sections; next to a session\n"
         "file that has them, each key given replaces just that value of the file's logon):\n" +
         KeyLines(TCmdLineKeyGroup::Logon) +
         "\n"
         "Through an SSH tunnel (server and port as the SSH host sees them):\n" + KeyLines(TCmdLineKeyGroup::Ssh) +
         "\n"
         "Passwords: other users can see a password on the command line (ps). Prefer\n" +
         KeyLines(TCmdLineKeyGroup::Password) +
         "  QUARROW_MSSQL_PASSWORD    the environment variable (QUARROW_SQLITE_PASSWORD, QUARROW_PASSWORD)\n"
         "  The key itself wins over its _file, which wins over the environment; an empty value\n"
         "  counts as none.\n"
         "\n"
         "Options:\n" + KeyLines(TCmdLineKeyGroup::Flag) +
         "\n"
         "A key that is not listed here is refused (exit status 2) before anything runs.\n"
         "Without parameters the window opens, where the build includes it; " + appName +
         " --gui FILE opens\n"
         "the session FILE in it.\n"
         "Exit codes: 0 success, 1 failure, 2 no job selected or a usage error, 130/143 stopped by\n"
         "SIGINT/SIGTERM (a second signal ends the run at once).\n"
         "Session files, their keys and config.ini: docs/sessions.md (share/doc/quarrow) and man quarrow.\n";
}

}  // namespace quarrow
