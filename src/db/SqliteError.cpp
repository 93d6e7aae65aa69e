#include "db/SqliteError.h"

#include <sqlite3.h>

namespace quarrow {

TDatabaseErrorFacts SqliteErrorFacts(int extendedCode) {
  TDatabaseErrorFacts facts;
  facts.ExtendedResultCode = extendedCode;
  facts.ResultCode = extendedCode & 0xFF;
  facts.ServerMessage = sqlite3_errstr(extendedCode);
  switch (facts.ResultCode) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: facts.DatabaseUnusable = true; break;
    default: break;
  }
  return facts;
}

EDatabaseError SqliteError(sqlite3* db) { return SqliteError(db, db != nullptr ? sqlite3_errmsg(db) : "out of memory"); }

EDatabaseError SqliteError(sqlite3* db, const std::string& message) {
  const int code = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  TDatabaseErrorFacts facts = SqliteErrorFacts(code);
  if (db != nullptr) facts.ServerMessage = sqlite3_errmsg(db);
  return EDatabaseError(message, std::move(facts));
}

}  // namespace quarrow
