#pragma once
// Passwords for command-line logons. A password on the command line is visible to other users
// (ps, /proc), so each password key can also be given as a file only its owner may read or as an
// environment variable.
#include <string>
#include <string_view>

#include "db/ULogonOption.h"

namespace quarrow {

// The password of one key, from the first of these that is not empty: the key itself
// ("mssql_password="), the first line of the file named by the key + "_file", the environment
// variable "QUARROW_" + the key in capitals ("QUARROW_MSSQL_PASSWORD").
std::string CmdLinePassword(const TCmdParams& params, std::string_view key);
// The same without the environment: the key itself, else its file.
std::string GivenCmdLinePassword(const TCmdParams& params, std::string_view key);
// The environment variable of `key`; empty when unset.
std::string EnvironmentPassword(std::string_view key);

// The first line of a password file, without its line break. Refuses a file that group or
// others may read, naming `key` in the message.
std::string ReadPasswordFile(std::string_view key, const std::string& path);

}  // namespace quarrow
