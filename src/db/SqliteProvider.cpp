/*
 * Runs SQL for the data-access layer against a SQLite file. OpenSqliteSession checks and opens the
 * file, registers quarrow_profile and hands the connection to a SqliteSession. Execute prepares
 * and steps each statement of a text in turn, binding the same named parameters to each one. It
 * hands the last statement that has result columns to a SqliteCursor, already stepped once, which
 * then reads rows on demand and caches each value's stored type per row. SQLite failures go
 * through Fail, which turns an interrupt from Cancel into EStatementCancelled.
 */
#include "db/SqliteProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "db/EStatementCancelled.h"
#include "db/SqliteError.h"
#include "db/SqliteFieldTypes.h"
#include "db/SqliteValueProfile.h"
#include "db/SqliteValueText.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

struct DbCloser {
  // sqlite3_close_v2 defers the close until every statement of the connection is finalized, so the
  // session may go before a cursor's statement does.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// A statement another thread interrupted (Cancel) ended early; any other failure is its own.
[[noreturn]] void Fail(sqlite3* db) {
  if (sqlite3_errcode(db) == SQLITE_INTERRUPT) throw EStatementCancelled();
  throw SqliteError(db);
}

class SqliteCursor : public ProviderCursor {
 public:
  // firstStep is the result of the step Execute already made: SQLITE_ROW means the first row is
  // current, and pending_ lets the first Next return it without stepping again.
  SqliteCursor(sqlite3* db, StmtHandle stmt, int firstStep, bool unicode) : db_(db), stmt_(std::move(stmt)) {
    int count = sqlite3_column_count(stmt_.get());
    hasRow_ = firstStep == SQLITE_ROW;
    pending_ = hasRow_;
    texts_.resize(static_cast<size_t>(count));
    types_.assign(static_cast<size_t>(count), kTypeUnknown);
    for (int c = 0; c < count; ++c) {
      TFieldInfo field;
      const char* name = sqlite3_column_name(stmt_.get(), c);
      field.name = name ? name : "";
      const char* decl = sqlite3_column_decltype(stmt_.get(), c);
      field.dbTypeName = decl ? decl : "";
      // A declared type decides the kind even when the result has no rows.
      if (decl != nullptr && *decl != '\0') {
        field.type = SqliteFieldType(decl, unicode);
      } else {
        // An expression or an untyped column: its first value decides.
        switch (hasRow_ ? sqlite3_column_type(stmt_.get(), c) : SQLITE_TEXT) {
          case SQLITE_INTEGER: field.type = TFieldType::Largeint; break;
          case SQLITE_FLOAT: field.type = TFieldType::Float; break;
          case SQLITE_BLOB: field.type = TFieldType::Blob; break;
          // Text, NULL and the no-row case land here, so a first value of NULL also makes the
          // column a text kind.
          default: field.type = unicode ? TFieldType::WideMemo : TFieldType::Memo; break;
        }
      }
      fields_.push_back(std::move(field));
    }
  }

  const std::vector<TFieldInfo>& Fields() const override { return fields_; }

  bool Next() override {
    if (pending_) {
      pending_ = false;
      return true;
    }
    if (!hasRow_) return false;
    // The cached types belong to the row being left, so they are cleared before stepping.
    std::fill(types_.begin(), types_.end(), kTypeUnknown);
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    hasRow_ = false;
    // Only SQLITE_DONE ends quietly. Any other code raises after hasRow_ is cleared, so later Next
    // calls return false without stepping.
    if (rc != SQLITE_DONE) Fail(db_);
    return false;
  }

  bool IsNull(int column) const override { return Type(column) == SQLITE_NULL; }

  // A real's view lives in texts_ until the next Text of that column. Blob and text views point
  // into SQLite's memory, which the next step replaces.
  std::string_view Text(int column) const override {
    sqlite3_stmt* s = stmt_.get();
    switch (Type(column)) {
      case SQLITE_NULL: return {};
      case SQLITE_FLOAT: {
        char buffer[kSqliteRealTextSize];
        std::string& text = texts_[static_cast<size_t>(column)];
        // Reals are written by SqliteRealText, the shortest round-trip digits, not SQLite's own
        // text of the value.
        text.assign(SqliteRealText(sqlite3_column_double(s, column), buffer));
        return text;
      }
      case SQLITE_BLOB: {
        // The pointer is fetched before the byte count, so the count belongs to the value in the
        // form just produced.
        const void* data = sqlite3_column_blob(s, column);
        return {static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(s, column))};
      }
      default: {
        // Integers also come here: sqlite3_column_text converts them to decimal text, after which
        // SQLite reports the column as text. Type has cached the stored type before that happens.
        const unsigned char* text = sqlite3_column_text(s, column);
        return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(s, column))};
      }
    }
  }

 private:
  static constexpr int kTypeUnknown = 0;  // SQLite's type codes start at 1

  // The type a value was stored with, asked once per row: readers ask whether a value is NULL
  // before they read it, and once a value has been read as text SQLite's answer is no longer
  // the stored type.
  int Type(int column) const {
    // A column number out of range reads as NULL instead of reaching SQLite.
    if (column < 0 || static_cast<size_t>(column) >= types_.size()) return SQLITE_NULL;
    int& type = types_[static_cast<size_t>(column)];
    if (type == kTypeUnknown) type = sqlite3_column_type(stmt_.get(), column);
    return type;
  }

  sqlite3* db_;
  StmtHandle stmt_;
  std::vector<TFieldInfo> fields_;
  mutable std::vector<std::string> texts_;
  mutable std::vector<int> types_;
  bool hasRow_ = false;
  bool pending_ = false;
};

class SqliteSession : public ProviderSession {
 public:
  SqliteSession(DbHandle db, bool unicode) : db_(std::move(db)), unicode_(unicode) {}

  std::unique_ptr<ProviderCursor> Execute(const std::string& sql, const std::vector<TParam>& params) override {
    const char* tail = sql.c_str();
    const char* end = sql.c_str() + sql.size();
    std::unique_ptr<ProviderCursor> cursor;
    // Stays -1 unless a statement without columns actually changes rows.
    statementChanges_ = -1;
    while (tail < end) {
      sqlite3_stmt* raw = nullptr;
      const char* next = nullptr;
      // next points just past the prepared statement, so each pass takes the following statement
      // of the text.
      if (sqlite3_prepare_v2(db_.get(), tail, static_cast<int>(end - tail), &raw, &next) != SQLITE_OK) Fail(db_.get());
      tail = next;
      if (raw == nullptr) continue;  // only blanks or comments remained
      StmtHandle stmt(raw);
      // Every statement gets the whole parameter list; Bind skips names a statement does not use.
      Bind(stmt.get(), params);
      // Comparing the total change count afterwards tells whether this statement itself changed
      // rows.
      const int64_t totalBefore = sqlite3_total_changes64(db_.get());
      int rc = sqlite3_step(stmt.get());
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db_.get());
      // A statement with result columns becomes the cursor, and an earlier cursor from the same
      // text is replaced and its statement finalized. A statement without columns has run to
      // completion in its single step.
      if (sqlite3_column_count(stmt.get()) > 0) {
        cursor = std::make_unique<SqliteCursor>(db_.get(), std::move(stmt), rc, unicode_);
      } else {
        // changes_ keeps this count for RowsAffected, even when later statements of the text
        // return rows.
        changes_ = sqlite3_changes64(db_.get());
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE through DDL.
        statementChanges_ = sqlite3_total_changes64(db_.get()) != totalBefore ? changes_ : -1;
      }
    }
    return cursor;
  }

  int64_t RowsAffected() const override { return changes_; }
  int64_t StatementRowsAffected() const override { return statementChanges_; }

  std::vector<std::string> SplitScript(const std::string& script) const override { return SplitSqliteScript(script); }

  void Begin() override { Run("BEGIN"); }
  void Commit() override { Run("COMMIT"); }
  void Rollback() override {
    // SQLite refuses ROLLBACK when no transaction is active, so it is skipped while autocommit is
    // on.
    if (InTransaction()) Run("ROLLBACK");
  }
  bool InTransaction() const override { return sqlite3_get_autocommit(db_.get()) == 0; }
  // sqlite3_interrupt is made to be called from another thread; statements started after the
  // running ones ended are not affected.
  void Cancel() override { sqlite3_interrupt(db_.get()); }
  std::string ServerVersion() override { return std::string("SQLite ") + sqlite3_libversion(); }

 private:
  void Run(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_.get());
  }

  void Bind(sqlite3_stmt* stmt, const std::vector<TParam>& params) {
    for (const auto& p : params) {
      // Names are looked up with a ":" prefix: the name "id" binds ":id" but not "@id" or "?1".
      int index = sqlite3_bind_parameter_index(stmt, (":" + p.name).c_str());
      if (index == 0) continue;
      const TParamValue& v = p.value;
      int rc = SQLITE_OK;
      switch (v.kind) {
        case TParamValue::Kind::Null: rc = sqlite3_bind_null(stmt, index); break;
        case TParamValue::Kind::Text:
          // SQLITE_TRANSIENT makes SQLite copy the bytes, so the TParam need not outlive the
          // statement.
          rc = sqlite3_bind_text64(stmt, index, v.text.data(), v.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
          break;
        case TParamValue::Kind::Bytes: rc = sqlite3_bind_blob64(stmt, index, v.text.data(), v.text.size(), SQLITE_TRANSIENT); break;
        case TParamValue::Kind::Integer: rc = sqlite3_bind_int64(stmt, index, v.integer); break;
        case TParamValue::Kind::Float: rc = sqlite3_bind_double(stmt, index, v.number); break;
      }
      if (rc != SQLITE_OK) Fail(db_.get());
    }
  }

  DbHandle db_;
  bool unicode_;
  int64_t changes_ = 0;
  int64_t statementChanges_ = -1;
};

}  // namespace

// Characters are gathered, and at each ';' sqlite3_complete tells whether the text so far ends a
// whole statement. A ';' inside a quoted string, a comment or a trigger body therefore does not
// split. Each statement keeps its ';', and trailing text without one becomes the last statement.
// For example, "select 'a;b'; select 2" gives "select 'a;b';" and "select 2".
std::vector<std::string> SplitSqliteScript(const std::string& script) {
  std::vector<std::string> statements;
  std::string current;
  for (char c : script) {
    current += c;
    if (c == ';' && sqlite3_complete(current.c_str())) {
      if (!Trim(current.substr(0, current.size() - 1)).empty()) statements.push_back(Trim(current));
      current.clear();
    }
  }
  if (!Trim(current).empty()) statements.push_back(Trim(current));
  return statements;
}

std::unique_ptr<ProviderSession> OpenSqliteSession(const TConnectSettings& settings) {
  const std::string& path = settings.database;
  if (path.empty()) throw std::runtime_error("No SQLite database file given");
  // A missing file is refused unless ForceCreateDatabase is "True"; then SQLITE_OPEN_CREATE lets
  // SQLite make it.
  bool create = SameText(OptionValue(settings.options, "ForceCreateDatabase"), "True");
  if (!create && !FileExists(path)) throw std::runtime_error("Database file \"" + path + "\" does not exist");
  sqlite3* raw = nullptr;
  // NOMUTEX opens the connection without locks of its own, so only one thread may use it at a
  // time, sqlite3_interrupt aside.
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is owned before the result is checked, because SQLite can return a handle even when
  // opening fails and that handle must still be closed.
  DbHandle db(raw);
  if (rc != SQLITE_OK) {
    // A null handle means SQLite could not allocate one.
    if (raw == nullptr) throw SqliteError(nullptr);
    throw SqliteError(raw, std::string(sqlite3_errmsg(raw)) + ": " + path);
  }
  sqlite3_extended_result_codes(raw, 1);
  // A locked database is waited on for up to 10000 ms before a statement fails as busy.
  sqlite3_busy_timeout(raw, 10000);
  // A file that is not a database only shows itself on the first read.
  if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw SqliteError(raw, std::string(sqlite3_errmsg(raw)) + ": " + path);
  }
  RegisterSqliteValueFunctions(raw);
  bool unicode = SameText(OptionValue(settings.options, "UseUnicode"), "True");
  return std::make_unique<SqliteSession>(std::move(db), unicode);
}

}  // namespace quarrow
