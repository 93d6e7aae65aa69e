/*
 * One table pairs each parameter suffix with a member pointer into TSSHConnectionOption, and both
 * reading and writing the command line walk it, so they use the same keys in the same order. The
 * port entry has a null member pointer and goes through integer conversion. The tunnel copies move
 * fields one to one, and writing to the tunnel also picks the logon method.
 */
#include "db/USSHConnectionOption.h"

#include <string>

#include "db/USSHConnection.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct TSSHParamKey {
  const char* suffix;
  // Pointer to the string member a suffix fills; a null pointer marks the port, the one entry that
  // is not text.
  std::string TSSHConnectionOption::*text;  // null for the port
};

constexpr int kDefaultSSHPort = 22;

const TSSHParamKey kSSHParamKeys[] = {
    {"ssh_host", &TSSHConnectionOption::SSHHost},       {"ssh_port", nullptr},
    {"ssh_user", &TSSHConnectionOption::SSHUserName},   {"ssh_password", &TSSHConnectionOption::SSHPassword},
    {"ssh_keyfile", &TSSHConnectionOption::SSHKeyFile}, {"ssh_passphrase", &TSSHConnectionOption::SSHPassphrase},
};

}  // namespace

bool LoadSSHOptionFromParams(TSSHConnectionOption& option, const TCmdParams& params, std::string_view prefix) {
  for (const TSSHParamKey& key : kSSHParamKeys) {
    const std::string value = CmdParamValue(params, std::string(prefix) + key.suffix);
    if (key.text != nullptr) {
      // Writes the member the table names, e.g. "ssh_user" fills SSHUserName.
      option.*key.text = value;
    } else {
      // The port text goes through StrToIntDef with 22 as its default.
      option.SSHPort = StrToIntDef(value, kDefaultSSHPort);
    }
  }
  // A tunnel is used only when a host is given; the other fields are loaded either way.
  return !option.SSHHost.empty();
}

void AppendSSHCmdLineParams(const TSSHConnectionOption& option, std::string_view prefix, TCmdParams& params) {
  for (const TSSHParamKey& key : kSSHParamKeys) {
    // The port is written as decimal text, so a load of these parameters gives the same SSHPort
    // back.
    params.emplace_back(std::string(prefix) + key.suffix,
                        key.text != nullptr ? option.*key.text : std::to_string(option.SSHPort));
  }
}

void WriteSSHOptionToTunnel(const TSSHConnectionOption& option, TSSHConnection& tunnel) {
  tunnel.HostName = option.SSHHost;
  tunnel.Port = option.SSHPort;
  tunnel.UserName = option.SSHUserName;
  tunnel.Password = option.SSHPassword;
  tunnel.KeyFile = option.SSHKeyFile;
  tunnel.Passphrase = option.SSHPassphrase;
  // A key file wins over a password, so with both set the tunnel uses PublicKey and never sends
  // the password.
  tunnel.AuthenticationKind = !option.SSHKeyFile.empty()    ? kSSHAuthPublicKey
                              : !option.SSHPassword.empty() ? kSSHAuthPassword
                                                            : kSSHAuthAgent;
}

// AuthenticationKind is not read back; the next WriteSSHOptionToTunnel derives it again from the
// key file and password.
void ReadSSHOptionFromTunnel(const TSSHConnection& tunnel, TSSHConnectionOption& option) {
  option.SSHHost = tunnel.HostName;
  option.SSHPort = tunnel.Port;
  option.SSHUserName = tunnel.UserName;
  option.SSHPassword = tunnel.Password;
  option.SSHKeyFile = tunnel.KeyFile;
  option.SSHPassphrase = tunnel.Passphrase;
}

}  // namespace quarrow
