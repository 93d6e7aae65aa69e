#pragma once
// Creates the per-kind classes of one database side by composed class names, and owns that side's
// logon, dictionary and script executor.
#include <memory>
#include <string>
#include <string_view>

#include "base/UObject.h"
#include "db/UDBDictionary.h"
#include "db/UDBHelper.h"
#include "db/UDBKindNames.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonForm.h"
#include "db/UDBLogonOption.h"
#include "db/UUniSqlExecutor.h"
#include "db/UniConnection.h"

namespace quarrow {

class TDBObjectFactory : public TObject {
 public:
  explicit TDBObjectFactory(std::string dbType);
  ~TDBObjectFactory() override;

  virtual const std::string& GetDBType() const { return DBType; }
  virtual TDBDictionary& GetDictionary() { return *Dictionary; }
  virtual TDBLogon& GetLogon() { return *Logon; }
  virtual TUniSqlExecutor& GetSqlExecutor() { return *SqlExecutor; }
  TUniConnection& GetConnection() { return Logon->Connection(); }

  static std::unique_ptr<TUniConnection> CreateConnection(std::string_view kind);
  static std::unique_ptr<TDBHelper> CreateDBHelper(std::string_view kind);
  static std::unique_ptr<TDBLogonForm> CreateLogonForm(std::string_view kind);
  static std::unique_ptr<TDBLogonOption> CreateLogonOption(std::string_view kind);
  // The kind comes from the connection's provider name; the dictionary is attached to it.
  static std::unique_ptr<TDBDictionary> CreateDictionary(TUniConnection& connection);
  static std::unique_ptr<TUniSqlExecutor> CreateSqlExecutor(TUniConnection& connection);
  static std::unique_ptr<TDBLogon> CreateLogon(std::string_view kind);

 private:
  std::string DBType;
  // Declared in destruction order reversed: the executor goes first, then dictionary, then logon.
  std::unique_ptr<TDBLogon> Logon;
  std::unique_ptr<TDBDictionary> Dictionary;
  std::unique_ptr<TUniSqlExecutor> SqlExecutor;
};

}  // namespace quarrow
