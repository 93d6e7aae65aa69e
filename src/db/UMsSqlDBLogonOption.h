#pragma once
#include "db/UDBLogonOption.h"

namespace quarrow {

inline constexpr std::string_view kSqlServerAuthentication = "SQL Server Authentication";
inline constexpr std::string_view kWindowsAuthentication = "Windows Authentication";

class TMsSqlDBLogonOption : public TDBLogonOption {
 public:
  std::string Username;
  std::string Server;
  std::string Port = "1433";
  std::string Database;
  std::string Authentication;

  // SQL Server authentication: exactly "SQL Server Authentication", or "server" from the command line.
  bool UsesSqlServerAuthentication() const;

  bool Validate() override;
  void LoadFromParams(const TCmdParams& params) override;
  void OverrideFromParams(const TCmdParams& params) override;
  TCmdParams GetCmdLineParamList() const override;
  void ReadFromConnection(const TUniConnection& connection) override;
  void WriteToConnection(TUniConnection& connection) const override;
  std::string GetDBType() const override { return "SQL Server"; }
  std::string PlaceDescription() const override;

 protected:
  void LoadRegistryValues(RegistryStore& store, const std::string& key) override;
  void SaveRegistryValues(RegistryStore& store, const std::string& key) override;
  void LoadIniValues(TMyIniFile& ini, const std::string& section) override;
  void SaveIniValues(TMyIniFile& ini, const std::string& section) override;
};

}  // namespace quarrow
