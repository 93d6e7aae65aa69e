#pragma once
// The SQLite provider of the data-access layer, on libsqlite3.
#include <memory>

#include "db/DataProvider.h"

namespace quarrow {

// Opens an existing database file (`settings.database`); "ForceCreateDatabase=True" creates a
// missing one. "UseUnicode=True" reports character columns as wide kinds.
std::unique_ptr<ProviderSession> OpenSqliteSession(const TConnectSettings& settings);

// Splits a script into statements the way SQLite reads them (sqlite3_complete at each ";").
std::vector<std::string> SplitSqliteScript(const std::string& script);

}  // namespace quarrow
