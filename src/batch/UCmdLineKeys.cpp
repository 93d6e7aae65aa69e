/*
 * Holds the table of known command-line keys and flags, checks the given parameters against it and
 * suggests the nearest known key for a misspelt one. CheckCmdLineKeys accepts key=value words
 * whose name is known and bare words that are not flags. It reports the first parameter it cannot
 * accept, adding the suggestion from NearestCmdLineKey when there is one. NearestCmdLineKey
 * compares names with case and hyphens removed, treating a known key that starts with the given
 * text as a near match and otherwise using edit distance.
 */
#include "batch/UCmdLineKeys.h"

#include <algorithm>

#include "platform/TextUtil.h"

namespace quarrow {

namespace {

using G = TCmdLineKeyGroup;

// A flag is any name starting with '-'; an empty name is not a flag.
bool IsFlag(std::string_view name) { return !name.empty() && name.front() == '-'; }

std::string Display(const TCmdLineKey& key) {
  // Keys are shown with their "=" so a suggestion reads as typed: "mssql_password=", but
  // "--dry-run".
  return IsFlag(key.Name) ? std::string(key.Name) : std::string(key.Name) + "=";
}

// Letters, digits and "_" only, lower case: "--Dry-Run" and "dryrun" compare alike.
std::string Bare(std::string_view name) {
  // Only hyphens are removed after lower-casing, so underscores still count: "--Dry-Run" gives
  // "dryrun" and "mssql_prot" stays "mssql_prot".
  std::string bare;
  for (char c : LowerCase(name)) {
    if (c != '-') bare += c;
  }
  return bare;
}

// Levenshtein distance kept in a single row. diagonal holds the previous row's value at j-1 before
// it is overwritten. "mssql_prot" against "mssql_port" costs 2, one substitution for each swapped
// letter.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The three choices are deletion, insertion and substitution; a matching character
      // substitutes at no cost.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const std::vector<TCmdLineKey>& CmdLineKeys() {
  // Built once on first call; each entry gives group, name, value placeholder and help text.
  static const std::vector<TCmdLineKey> kKeys = {
      {G::Job, "session", "FILE", "run a saved session (.uld, .ulq, .uls, .ula)"},
      {G::Job, "workspace", "FILE", "run every session listed in FILE, one path per line"},
      {G::Job, "source_sql", "FILE", "run a SQL script on the source database"},
      {G::Job, "dest_sql", "FILE", "run a SQL script on the target database"},
      {G::Job, "sql", "FILE", "run a SQL script on the source (else the target) database"},
      {G::Run, "logfile", "FILE", "write the run's log to FILE (default: a new file per run in $XDG_STATE_HOME/Quarrow/logs)"},
      {G::Run, "result", "FILE", "write what the run did (tables, rows, errors, exit status) to FILE as JSON"},
      {G::Run, "parallel", "N", "convert up to N tables of a .ula session at once (default 1)"},
      {G::Run, "mssql_timeout", "S", "fail a statement on the target that takes over S seconds (0: no limit)"},
      {G::Run, "strict", "1", "fail a .uld whose columns go by position into columns of other names"},
      {G::Copy, "table", "NAME", "copy: the source table"},
      {G::Copy, "tables", "LIST", "copy: all, a comma list or a glob (sales_*) of source tables"},
      {G::Copy, "query", "SQL", "copy: a SELECT on the source, loaded into to="},
      {G::Copy, "to", "NAME", "copy: the destination table (schema for tables=; default dbo)"},
      {G::Copy, "mode", "MODE", "copy: append, replace, update, upsert or struct"},
      {G::Copy, "key", "COLUMN", "copy: the key column of update and upsert"},
      {G::Copy, "create", "yes", "copy: create missing destination tables"},
      {G::Copy, "save", "FILE", "copy: also save the copy as a session file (.uld, .ulq, .ula)"},
      {G::Copy, "run", "no", "copy: with save=, only save"},
      {G::Copy, "out", "FILE", "script, schedule add: the shell script to write"},
      {G::Schedule, "name", "NAME", "the task's name: letters, digits, -, _ and . only"},
      {G::Schedule, "every", "WHEN", "once, day, week, month, startup or logon"},
      {G::Schedule, "at", "HH:MM", "the time of day the task runs"},
      {G::Schedule, "date", "YYYY-MM-DD", "once: the day; day and week: the day the count starts"},
      {G::Schedule, "interval", "N", "every N days (day) or weeks (week); default 1"},
      {G::Schedule, "weekdays", "LIST", "week, and month with week=: mon,tue,wed,thu,fri,sat,sun"},
      {G::Schedule, "days", "LIST", "month: days of the month, such as 1,15"},
      {G::Schedule, "week", "WHICH", "month: first, second, third, fourth or last (with weekdays=)"},
      {G::Schedule, "months", "LIST", "month: jan,...,dec or 1-12 numbers (default all)"},
      {G::Schedule, "replace", "yes", "replace a task of the same name"},
      {G::Schedule, "backend", "NAME", "systemd or cron (default: systemd where a user systemd runs)"},
      {G::Logon, "sqlite_database", "FILE", "the SQLite database file"},
      {G::Logon, "sqlite_password", "PW", "its password"},
      {G::Logon, "sqlite_unicode", "true", "read its texts as Unicode"},
      {G::Logon, "mssql_server", "HOST", "host, host:port, host,port or a server name of freetds.conf"},
      {G::Logon, "mssql_port", "N", "TCP port (default 1433)"},
      {G::Logon, "mssql_database", "DB", "the target database"},
      {G::Logon, "mssql_username", "USER", "SQL Server login"},
      {G::Logon, "mssql_password", "PW", "its password"},
      {G::Logon, "mssql_auth", "MODE", "server (SQL Server login) or windows (Kerberos)"},
      {G::Logon, "database", "DB", "either side's database where the prefixed key is missing"},
      {G::Logon, "server", "HOST", "the same for mssql_server"},
      {G::Logon, "port", "N", "the same for mssql_port"},
      {G::Logon, "username", "USER", "the same for mssql_username"},
      {G::Logon, "password", "PW", "either side's password where the prefixed key is missing"},
      {G::Logon, "auth", "MODE", "the same for mssql_auth, taken as written"},
      {G::Ssh, "mssql_ssh_host", "HOST", "SSH host the target is reached through (turns the tunnel on)"},
      {G::Ssh, "mssql_ssh_port", "N", "its port (default 22)"},
      {G::Ssh, "mssql_ssh_user", "USER", "SSH user"},
      {G::Ssh, "mssql_ssh_password", "PW", "SSH password"},
      {G::Ssh, "mssql_ssh_keyfile", "FILE", "SSH private key file"},
      {G::Ssh, "mssql_ssh_passphrase", "PW", "its pass phrase"},
      {G::Password, "mssql_password_file", "FILE", "the first line of FILE, readable by you only (chmod 600)"},
      {G::Password, "sqlite_password_file", "FILE", "the same for sqlite_password"},
      {G::Password, "password_file", "FILE", "the same for password"},
      {G::Flag, "--dry-run", "", "log on, resolve every item and print the plan; write nothing"},
      {G::Flag, "-q", "", "quiet: standard error shows errors only"},
      {G::Flag, "-v", "", "verbose: standard error shows every log line, debug lines included"},
      {G::Flag, "--help", "", "show this text (also -h and /?)"},
      {G::Flag, "-h", "", "the same as --help"},
      {G::Flag, "--version", "", "show the version"},
  };
  return kKeys;
}

bool IsKnownCmdLineKey(std::string_view name) {
  // Names are matched with SameText against the table exactly as written, so flags must include
  // their hyphens.
  return std::any_of(CmdLineKeys().begin(), CmdLineKeys().end(),
                     [&](const TCmdLineKey& key) { return SameText(key.Name, name); });
}

std::string NearestCmdLineKey(std::string_view name) {
  const std::string given = Bare(name);
  // Too short to tell what was meant ("-x").
  if (given.size() < 3) return {};
  const TCmdLineKey* best = nullptr;
  size_t bestDistance = 0;
  for (const TCmdLineKey& key : CmdLineKeys()) {
    const std::string known = Bare(key.Name);
    // A key cut short ("mssql_pass") is meant as the key it starts.
    const size_t distance = known.rfind(given, 0) == 0 && given.size() >= 3 ? 1 : EditDistance(given, known);
    if (best == nullptr || distance < bestDistance) {
      best = &key;
      bestDistance = distance;
    }
  }
  // The allowance grows with the length: "mssql_prot" has 10 characters, so 3 edits are allowed
  // and its distance of 2 suggests "mssql_port=".
  const size_t allowed = std::max<size_t>(2, given.size() / 3);
  return best != nullptr && bestDistance <= allowed ? Display(*best) : std::string();
}

std::string CheckCmdLineKeys(const std::vector<std::string>& params) {
  for (const std::string& param : params) {
    // Only the text before the first "=" is the name; the value may contain further "="
    // characters.
    const size_t eq = param.find('=');
    std::string_view name = param;
    if (eq != std::string::npos) {
      name = name.substr(0, eq);
      // A known non-flag name with a value is accepted; a flag written with a value, such as
      // "--dry-run=1", falls through to the error.
      if (!IsFlag(name) && IsKnownCmdLineKey(name)) continue;
    } else if (!IsFlag(name) || IsKnownCmdLineKey(name)) {
      continue;
    }
    // "mssql_pasword=x" gives "unknown key mssql_pasword=; did you mean mssql_password=?", since
    // one inserted letter is within its allowance of 4.
    std::string error = eq != std::string::npos && !IsFlag(name) ? "unknown key " + std::string(name) + "="
                                                                 : "unknown option " + param;
    if (std::string nearest = NearestCmdLineKey(name); !nearest.empty()) error += "; did you mean " + nearest + "?";
    return error;
  }
  // An empty result means every parameter was accepted.
  return {};
}

}  // namespace quarrow
