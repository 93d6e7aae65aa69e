#pragma once
// Everything needed to open one connection of one database kind, and its five stores: the recent
// logons in the registry store, the "SourceDB"/"TargetDB" sections of session files, the command
// line, the command text of batch scripts, and the connection itself.
#include <string>
#include <utility>
#include <vector>

#include "base/UObject.h"
#include "platform/TextUtil.h"

namespace quarrow {

class TMyIniFile;
class RegistryStore;

// Tunnel settings; a plain value object.
class TSSHConnectionOption : public TObject {
 public:
  std::string SSHHost;
  int SSHPort = 22;
  std::string SSHUserName;
  bool SSHSavePassword = false;
  std::string SSHPassword;  // clear text in memory
  bool SSHPasswordEncrypted = false;
  std::string SSHKeyFile;     // private key for key authentication; empty: password or agent
  std::string SSHPassphrase;  // of the key; clear text in memory, stored like SSHPassword
};

// The command line as name=value entries: names compare without regard to case, the first
// occurrence wins, values are trimmed.
using TCmdParams = std::vector<std::pair<std::string, std::string>>;
std::string CmdParamValue(const TCmdParams& params, std::string_view name);

class TLogonOption : public TObject {
 public:
  std::string Password;  // clear text in memory; only the stores hold it scrambled
  bool SavePassword = false;
  bool PasswordEncrypted = false;
  std::string ErrorMessage;

  virtual std::string GetRegistryKey() const = 0;
  virtual bool Validate() = 0;
  virtual void LoadFromRegistry(const std::string& entryName);
  virtual void SaveToRegistry(const std::string& entryName);
  virtual void LoadFromIni(const std::string& fileName, const std::string& section);
  virtual void SaveToIni(const std::string& fileName, const std::string& section);
  virtual std::string GetDisplayName() const = 0;
  virtual void LoadFromParams(const TCmdParams& params) = 0;
  // Replaces just the values the parameters give (a logon read from a session file, with a key
  // or two of the command line beside it); a password from the environment only fills an empty one.
  virtual void OverrideFromParams(const TCmdParams& params) = 0;
  // The command-line arguments of these values, in order (name, value).
  virtual TCmdParams GetCmdLineParamList() const = 0;
  // The arguments as one text for a POSIX shell: " name=value" pairs, each quoted for sh.
  std::string GetCmdLineParams() const;
  virtual std::string GetLogText() const { return {}; }

  std::string GetEntryKey(const std::string& entryName) const;
  static std::string EncodeEntryName(const std::string& name);
  static std::string DecodeEntryName(const std::string& name);
  std::vector<std::string> GetRecentEntries() const;
  std::string ReadLastEntry(const std::string& side) const;
  void WriteLastEntry(const std::string& entryName, const std::string& side) const;

 protected:
  // Each class reads and writes its own values after its parent's.
  virtual void LoadRegistryValues(RegistryStore& store, const std::string& key);
  virtual void SaveRegistryValues(RegistryStore& store, const std::string& key);
  virtual void LoadIniValues(TMyIniFile& ini, const std::string& section);
  virtual void SaveIniValues(TMyIniFile& ini, const std::string& section);
};


}  // namespace quarrow
