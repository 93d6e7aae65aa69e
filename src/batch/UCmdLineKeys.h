#pragma once
// Every key and flag the command line knows, in one table: the usage text, the check that refuses
// a misspelt key before anything runs, and the bash completion (which reads the usage text) all
// come from it. A new key is one more row.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

enum class TCmdLineKeyGroup { Job, Run, Copy, Schedule, Logon, Ssh, Password, Flag };

struct TCmdLineKey {
  TCmdLineKeyGroup Group;
  // Keys are written name=VALUE; flags ("--dry-run") stand alone and take nothing.
  std::string_view Name;
  // What the value is ("FILE", "N"); empty for a flag.
  std::string_view Takes;
  std::string_view Help;
};

const std::vector<TCmdLineKey>& CmdLineKeys();

// Whether `name` is a known key (letter case aside) or, when it starts with "-", a known flag.
bool IsKnownCmdLineKey(std::string_view name);

// Empty when every parameter is a known key=value or a known flag; otherwise why the first
// unknown one is refused, with the nearest known key ("unknown key sesion=; did you mean
// session=?"). A bare word without "=" that does not start with "-" is no key and passes.
std::string CheckCmdLineKeys(const std::vector<std::string>& params);

// The known key or flag closest to `name` in spelling, as written on the command line ("session="
// or "--dry-run"); empty when none is close.
std::string NearestCmdLineKey(std::string_view name);

}  // namespace quarrow
