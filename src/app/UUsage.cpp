#include "app/UUsage.h"

namespace quarrow {

bool IsUsageRequest(const std::vector<std::string>& params) {
  return params.size() == 1 && (params[0] == "/?" || params[0] == "-h" || params[0] == "--help");
}

bool IsVersionRequest(const std::vector<std::string>& params) {
  return params.size() == 1 && params[0] == "--version";
}

std::string UsageText(const std::string& appName) {
  return "Usage: " + appName + " [copy|script] [key=value ...]\n"
         "Copies data from a SQLite database into Microsoft SQL Server.\n"
         "\n"
         "Jobs (one per run):\n"
         "  session=FILE        run a saved session (.uld, .ulq, .uls, .ula)\n"
         "  workspace=FILE      run every session listed in FILE, one path per line\n"
         "  source_sql=FILE     run a SQL script on the source database\n"
         "  dest_sql=FILE       run a SQL script on the target database\n"
         "  sql=FILE            run a SQL script on the source (else the target) database\n"
         "  copy KEYS           copy without a session file (" + appName + " --help copy)\n"
         "  script KEYS         write the shell script that runs a session (--help script)\n"
         "  logfile=FILE        write the run's log to FILE\n"
         "  parallel=N          convert up to N tables of a .ula session at once (default 1)\n"
         "  mssql_timeout=S     fail a statement on the target that takes over S seconds (0: no limit)\n"
         "\n"
         "Logon keys (else taken from the session file's SourceDB/TargetDB sections):\n"
         "  sqlite_database=FILE  sqlite_password=PW  sqlite_unicode=true\n"
         "  mssql_server=HOST  mssql_port=N  mssql_database=DB\n"
         "  mssql_username=USER  mssql_password=PW  mssql_auth=MODE\n"
         "  through an SSH tunnel (mssql_ssh_host turns it on; server and port as the SSH host sees them):\n"
         "  mssql_ssh_host=HOST  mssql_ssh_port=N  mssql_ssh_user=USER\n"
         "  mssql_ssh_password=PW  mssql_ssh_keyfile=FILE  mssql_ssh_passphrase=PW\n"
         "\n"
         "Passwords: other users can see a password on the command line (ps). Prefer\n"
         "  mssql_password_file=FILE  the first line of FILE, readable by you only (chmod 600)\n"
         "  QUARROW_MSSQL_PASSWORD    the environment variable\n"
         "  and the same for sqlite_password and password. The key itself wins over its\n"
         "  _file, which wins over the environment; an empty value counts as none.\n"
         "\n"
         "Without parameters the window opens, where the build includes it.\n"
         "Exit codes: 0 success, 1 failure, 2 no job selected, 130/143 stopped by SIGINT/SIGTERM\n"
         "(a second signal ends the run at once).\n"
         "  -h, --help, /?      show this text\n"
         "  --version           show the version\n"
         "Session files, their keys and config.ini: docs/sessions.md (share/doc/quarrow) and man quarrow.\n";
}

}  // namespace quarrow
