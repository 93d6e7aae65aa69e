#pragma once
// Stand-ins for crontab and systemctl, so scheduling tests never reach the user's crontab or
// systemd: the crontab one keeps the table in a file of the test's (after the real crontab's
// syntax check, where one is installed); the systemctl one notes each call and answers "ok".
#include <sys/stat.h>

#include <string>

#include "support/TempDir.h"

namespace quarrow::test {

struct FakeCrontab {
  std::string program;  // for QUARROW_CRONTAB
  std::string table;    // the file the installed crontab is kept in
};

inline FakeCrontab WriteFakeCrontab(const TempDir& dir) {
  FakeCrontab fake{dir.File("crontab"), dir.File("crontab.txt")};
  WriteBytes(fake.program,
             "#!/bin/sh\n"
             "table='" + fake.table + "'\n"
             "case \"$1\" in\n"
             "  -l) if [ -f \"$table\" ]; then cat \"$table\"; else echo \"no crontab for $(id -un)\" >&2; exit 1; fi ;;\n"
             "  -) cat > \"$table.new\" || exit 1\n"
             "     if [ -x /usr/bin/crontab ] && ! /usr/bin/crontab -n \"$table.new\" 2>\"$table.err\" >/dev/null &&\n"
             "        grep -q 'errors in crontab file' \"$table.err\"; then cat \"$table.err\" >&2; exit 1; fi\n"
             "     mv \"$table.new\" \"$table\" ;;\n"
             "  *) echo \"fake crontab: unexpected $*\" >&2; exit 2 ;;\n"
             "esac\n");
  ::chmod(fake.program.c_str(), 0755);
  return fake;
}

struct FakeSystemctl {
  std::string program;  // for QUARROW_SYSTEMCTL
  std::string calls;    // one line per call: its arguments
};

// `state`: what "is-system-running" prints (it exits 1 unless "running").
inline FakeSystemctl WriteFakeSystemctl(const TempDir& dir, const std::string& state = "offline") {
  FakeSystemctl fake{dir.File("systemctl"), dir.File("systemctl.calls")};
  WriteBytes(fake.program,
             "#!/bin/sh\n"
             "echo \"$*\" >> '" + fake.calls + "'\n"
             "if [ \"$2\" = is-system-running ]; then echo '" + state + "'; [ '" + state + "' = running ]; exit; fi\n"
             "if [ \"$2\" = show ]; then echo NextElapseUSecRealtime=Tue 2026-12-15 02:00:00 UTC; echo LastTriggerUSec=n/a;"
             " echo Result=success; echo ExecMainStatus=0; fi\n"
             "exit 0\n");
  ::chmod(fake.program.c_str(), 0755);
  return fake;
}

}  // namespace quarrow::test
