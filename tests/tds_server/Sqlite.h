#pragma once
// Thin RAII helpers over libsqlite3 for the server's storage.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "Value.h"

namespace tds {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Failures of the storage itself, never expected; the connection reports them as errors.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

SqliteDb OpenSqlite(const std::string& path);
Stmt Prepare(sqlite3* db, std::string_view sql);
void Exec(sqlite3* db, std::string_view sql);
void Bind(sqlite3_stmt* stmt, int index, const Value& value, sqlite3_destructor_type lifetime = SQLITE_TRANSIENT);
Value ColumnValue(sqlite3_stmt* stmt, int column);
// The same into an existing value, whose text buffer is reused.
void ColumnValueInto(sqlite3_stmt* stmt, int column, Value& into);
// Quotes an identifier for SQLite: "name" with inner quotes doubled.
std::string SqliteName(std::string_view name);
// Quotes a text literal: 'text' with inner apostrophes doubled.
std::string SqliteLiteral(std::string_view text);

}  // namespace tds
