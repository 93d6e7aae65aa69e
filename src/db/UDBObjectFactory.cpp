/*
 * Builds one side's database objects by kind: first the logon, which owns the connection, then the
 * dictionary and SQL executor bound to that connection. Helpers, logon options, forms and
 * dictionaries are created by the class name from GetDBClassName and checked against the expected
 * base class. Each kind must therefore supply classes named after its kind word and role.
 */
#include "db/UDBObjectFactory.h"

#include "base/URttiUtil.h"

namespace quarrow {

namespace {

template <class Expected>
std::unique_ptr<Expected> CreateByName(std::string_view kind, std::string_view role, std::string_view expected) {
  return CheckedCast<Expected>(TRttiUtil::CreateObject(GetDBClassName(kind, role)), "TObject", expected);
}

template <class Expected>
std::unique_ptr<Expected> CreateComponentByName(std::string_view kind, std::string_view role,
                                                std::string_view expected) {
  return CheckedCast<Expected>(TRttiUtil::CreateComponent(GetDBClassName(kind, role), nullptr), "TComponent",
                               expected);
}

}  // namespace

TDBObjectFactory::TDBObjectFactory(std::string dbType) : DBType(std::move(dbType)) {
  Logon = CreateLogon(DBType);
  // Order matters: the dictionary and executor are bound to the connection reached through Logon,
  // so Logon must exist first.
  Dictionary = CreateDictionary(GetConnection());
  SqlExecutor = CreateSqlExecutor(GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
  // Reset in reverse order of creation, so the objects using the connection go before the logon
  // that owns it.
  SqlExecutor.reset();
  Dictionary.reset();
  Logon.reset();
}

std::unique_ptr<TUniConnection> TDBObjectFactory::CreateConnection(std::string_view kind) {
  auto connection = std::make_unique<TUniConnection>();
  connection->LoginPrompt = false;
  // For example, kind "sqlite" normalizes to "Sqlite", which gives provider "SQLite".
  connection->ProviderName = DBTypeToProviderName(NormalizeDBType(kind));
  return connection;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(std::string_view kind) {
  return CreateByName<TDBHelper>(kind, "DBHelper", "TDBHelper");
}

std::unique_ptr<TDBLogonForm> TDBObjectFactory::CreateLogonForm(std::string_view kind) {
  return CreateComponentByName<TDBLogonForm>(kind, "LogonForm", "TDBLogonForm");
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(std::string_view kind) {
  return CreateByName<TDBLogonOption>(kind, "DBLogonOption", "TDBLogonOption");
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TUniConnection& connection) {
  // The class is chosen from the provider name, which NormalizeDBType maps back to a kind word.
  // For example, "SQL Server" gives "UMsSqlDBDictionary.TMsSqlDBDictionary".
  auto dictionary = CreateByName<TDBDictionary>(connection.ProviderName, "DBDictionary", "TDBDictionary");
  dictionary->SetConnection(&connection);
  return dictionary;
}

std::unique_ptr<TUniSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TUniConnection& connection) {
  return std::make_unique<TUniSqlExecutor>(&connection);
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(std::string_view kind) {
  return std::make_unique<TDBLogon>(std::string(kind));
}

}  // namespace quarrow
