#pragma once
#include "db/UDBLogonOption.h"

namespace quarrow {

class TSqliteDBLogonOption : public TDBLogonOption {
 public:
  std::string Database;  // full path of the database file

  bool Validate() override;
  void LoadFromParams(const TCmdParams& params) override;
  void OverrideFromParams(const TCmdParams& params) override;
  std::string PlaceDescription() const override { return "SQLite database " + Database; }
  TCmdParams GetCmdLineParamList() const override;
  void ReadFromConnection(const TUniConnection& connection) override;
  void WriteToConnection(TUniConnection& connection) const override;
  std::string GetDBType() const override { return "Sqlite"; }
  void InitConnection(TUniConnection& connection) const override;

 protected:
  void LoadRegistryValues(RegistryStore& store, const std::string& key) override;
  void SaveRegistryValues(RegistryStore& store, const std::string& key) override;
  void LoadIniValues(TMyIniFile& ini, const std::string& section) override;
  void SaveIniValues(TMyIniFile& ini, const std::string& section) override;
};

}  // namespace quarrow
