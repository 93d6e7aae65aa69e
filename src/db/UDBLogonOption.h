#pragma once
// Logon options of a database kind: adds the Unicode switch, the SSH tunnel settings, and the
// transfer to and from a connection.
#include <memory>
#include <string>

#include "db/ULogonOption.h"

namespace quarrow {

class TUniConnection;
class TSSHConnection;

class TDBLogonOption : public TLogonOption {
 public:
  TDBLogonOption();
  ~TDBLogonOption() override;

  std::string UseUnicode = "False";  // a Boolean held as text
  bool UseSSH = false;
  std::unique_ptr<TSSHConnectionOption> SSHOption;

  std::string GetRegistryKey() const override;
  std::string GetDisplayName() const override { return GetDBType(); }
  std::string GetLogText() const override;

  virtual void ReadFromConnection(const TUniConnection& connection) = 0;
  virtual void WriteToConnection(TUniConnection& connection) const = 0;
  virtual std::string GetDBType() const = 0;
  // A null tunnel means none.
  virtual void ReadFromConnections(const TUniConnection& connection, const TSSHConnection* tunnel);
  virtual void WriteToConnections(TUniConnection& connection, TSSHConnection* tunnel) const;
  virtual void InitConnection(TUniConnection& connection) const;
  virtual void AfterConnect(TUniConnection& connection) const;
  // Where the logon goes, in the user's words ("SQL Server db1:1433, database dw").
  virtual std::string PlaceDescription() const { return GetDBType(); }
  // user@server:port:database, the empty parts and a final ":" left out.
  virtual std::string GetConnectionDescription(const TUniConnection& connection) const;

 protected:
  void LoadRegistryValues(RegistryStore& store, const std::string& key) override;
  void SaveRegistryValues(RegistryStore& store, const std::string& key) override;
  void LoadIniValues(TMyIniFile& ini, const std::string& section) override;
  void SaveIniValues(TMyIniFile& ini, const std::string& section) override;
};

}  // namespace quarrow
