#pragma once
// Moves the SSH tunnel settings between a logon option, the command line and the tunnel itself.
#include <string_view>

#include "db/ULogonOption.h"

namespace quarrow {

class TSSHConnection;

// Reads <prefix>ssh_host, _port, _user, _password, _keyfile and _passphrase (clear text, as all
// command-line passwords); answers whether a host is given, which is what turns the tunnel on.
bool LoadSSHOptionFromParams(TSSHConnectionOption& option, const TCmdParams& params, std::string_view prefix);
// The same keys in that order, for a command line that logs on the same way.
void AppendSSHCmdLineParams(const TSSHConnectionOption& option, std::string_view prefix, TCmdParams& params);

// A key file means key authentication; else a password means password authentication; with
// neither the tunnel offers the keys of the user's SSH agent and ~/.ssh.
void WriteSSHOptionToTunnel(const TSSHConnectionOption& option, TSSHConnection& tunnel);
void ReadSSHOptionFromTunnel(const TSSHConnection& tunnel, TSSHConnectionOption& option);

}  // namespace quarrow
