#include "Sqlite.h"

namespace tds {

SqliteDb OpenSqlite(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteDb db(raw);
  if (rc != SQLITE_OK) throw StorageError("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_timeout(raw, 60000);
  sqlite3_extended_result_codes(raw, 1);
  Exec(raw, "PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA foreign_keys=ON; PRAGMA cache_size=-65536; "
       "PRAGMA temp_store=MEMORY");
  return db;
}

Stmt Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Stmt stmt(raw);
  if (rc != SQLITE_OK) throw StorageError(std::string(sqlite3_errmsg(db)) + " in: " + std::string(sql));
  return stmt;
}

void Exec(sqlite3* db, std::string_view sql) {
  char* error = nullptr;
  std::string text(sql);
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StorageError(message + " in: " + text);
  }
}

void Bind(sqlite3_stmt* stmt, int index, const Value& v, sqlite3_destructor_type lifetime) {
  switch (v.kind) {
    case Value::Null: sqlite3_bind_null(stmt, index); break;
    case Value::Int: sqlite3_bind_int64(stmt, index, v.i); break;
    case Value::Real: sqlite3_bind_double(stmt, index, v.d); break;
    case Value::Text: sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), lifetime); break;
    case Value::Blob: sqlite3_bind_blob(stmt, index, v.s.data(), static_cast<int>(v.s.size()), lifetime); break;
  }
}

void ColumnValueInto(sqlite3_stmt* stmt, int column, Value& into) {
  into.unicode = true;
  into.typed = false;
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      into.kind = Value::Int;
      into.i = sqlite3_column_int64(stmt, column);
      break;
    case SQLITE_FLOAT:
      into.kind = Value::Real;
      into.d = sqlite3_column_double(stmt, column);
      break;
    case SQLITE_TEXT: {
      into.kind = Value::Text;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      into.s.assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
      break;
    }
    case SQLITE_BLOB: {
      into.kind = Value::Blob;
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      into.s.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
      break;
    }
    default: into.kind = Value::Null;
  }
}

Value ColumnValue(sqlite3_stmt* stmt, int column) {
  Value v;
  ColumnValueInto(stmt, column, v);
  return v;
}

std::string SqliteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string SqliteLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace tds
