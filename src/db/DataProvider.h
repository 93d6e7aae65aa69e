#pragma once
// What a database provider implements for the data-access layer: open a session, run statements
// with parameters, stream their rows, transactions and scripts. One implementation per kind
// (SQLite on libsqlite3, SQL Server on FreeTDS db-lib); connections, queries and scripts sit on top.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/UFieldTypes.h"

namespace quarrow {

// A parameter value: NULL, or text / bytes / a number, with the kind it should be sent as.
struct TParamValue {
  enum class Kind { Null, Text, Bytes, Integer, Float };
  Kind kind = Kind::Null;
  std::string text;  // text (UTF-8) or bytes
  int64_t integer = 0;
  double number = 0;

  static TParamValue Null() { return {}; }
  static TParamValue Text(std::string v) { return {Kind::Text, std::move(v), 0, 0}; }
  static TParamValue Bytes(std::string v) { return {Kind::Bytes, std::move(v), 0, 0}; }
  static TParamValue Integer(int64_t v) { return {Kind::Integer, {}, v, 0}; }
  static TParamValue Float(double v) { return {Kind::Float, {}, 0, v}; }
};

// Copies a value into one kept from an earlier row; the text buffer is reused rather than reallocated.
inline void AssignParamValue(TParamValue& to, const TParamValue& from) {
  to.kind = from.kind;
  to.text.assign(from.text);
  to.integer = from.integer;
  to.number = from.number;
}

struct TParam {
  std::string name;  // without prefix
  TParamValue value;
};

struct TFieldInfo {
  std::string name;
  TFieldType type = TFieldType::Unknown;
  std::string dbTypeName;  // the database's own type name ("nvarchar", "INTEGER", ...)
  int size = 0;            // characters or bytes, 0 when not applicable
  int precision = 0;
  int scale = 0;
  bool nullable = true;
};

// Rows of one statement, read forward only. Values stay valid until the next call to Next.
class ProviderCursor {
 public:
  virtual ~ProviderCursor() = default;
  virtual const std::vector<TFieldInfo>& Fields() const = 0;
  // Moves to the next row; false at the end.
  virtual bool Next() = 0;
  virtual bool IsNull(int column) const = 0;
  // The value as text (UTF-8); binary values as their raw bytes.
  virtual std::string_view Text(int column) const = 0;
  // After Next answered false: moves to the statement's next result set (a batch of several
  // SELECTs), whose columns Fields then gives; false when no further rows come. A caller that never
  // asks leaves the later results unread.
  virtual bool NextResult() { return false; }
};

// Rows sent into one table through the database's bulk-copy protocol. Columns are numbered from
// 0 in the table's order; each row sets every column, then Send. Values are copied when set,
// except those of SetBytes: a large value is not worth holding twice.
class ProviderBulkCopy {
 public:
  // How a column's values travel from the client. The driver turns them into the column's own
  // type: whole numbers (Integer), doubles (Float), single-precision values (Real), datetime's
  // days and 1/300 s ticks (DateTime), UTF-8 texts for N-columns (Text), and bytes as they are:
  // binary values (Bytes) or character data the driver reads in the column's type (Chars: a
  // number, a date in ISO form, a text already in the column's code page).
  enum class Column { Integer, Text, Bytes, Float, Real, DateTime, Chars };
  // How the server is asked to take the rows.
  struct Options {
    // Bulk-load hints ("TABLOCK", "ORDER(...)"), comma-separated; empty for none.
    std::string hints;
    // Identity values in the rows are stored as given.
    bool keepIdentity = false;
  };
  virtual ~ProviderBulkCopy() = default;
  virtual void SetInteger(int column, int64_t value) = 0;
  virtual void SetText(int column, std::string_view utf8) = 0;
  // Bytes and Chars columns. The bytes are read where they are, not copied: they must stay in
  // place and unchanged until Send returns.
  virtual void SetBytes(int column, std::string_view bytes) = 0;
  // `marker` (an ASCII character) followed by `value`, as one value of a Text column (`value` in
  // UTF-8) or of a Bytes or Chars column (`value` as it is): built straight in the copy's own
  // buffer, so the caller needs none of its own.
  virtual void SetMarked(int column, char marker, std::string_view value) = 0;
  virtual void SetFloat(int column, double value) = 0;
  // datetime: days since 1900-01-01 and 1/300 s ticks since midnight.
  virtual void SetDateTime(int column, int32_t days, int32_t ticks) = 0;
  virtual void SetNull(int column) = 0;
  virtual void Send() = 0;
  // Ends the copy; returns the rows the client sent.
  virtual int64_t Done() = 0;
};

class ProviderSession {
 public:
  virtual ~ProviderSession() = default;
  // Runs a statement; returns its rows when it produces a result set, else nullptr.
  // Parameters are referenced as ":name" in the text.
  virtual std::unique_ptr<ProviderCursor> Execute(const std::string& sql, const std::vector<TParam>& params) = 0;
  // Rows changed by the last statement that changed rows.
  virtual int64_t RowsAffected() const = 0;
  // Rows the statement run last changed; -1 when it changes no rows (a query, DDL).
  virtual int64_t StatementRowsAffected() const { return -1; }
  // The server's informational messages (PRINT and the like) since the last call, oldest first.
  virtual std::vector<std::string> TakeNotices() { return {}; }
  // A script's statements in order: SQLite splits by statement, SQL Server by lines holding "GO".
  virtual std::vector<std::string> SplitScript(const std::string& script) const = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  // Asks the server whether the transaction this session began is still open: a server may roll
  // it back on its own (a deadlock victim, an error that dooms the transaction). Forgets the
  // transaction when it is gone; raises when the server cannot be asked (connection lost).
  virtual bool TransactionSurvived() { return InTransaction(); }
  virtual std::string ServerVersion() = 0;
  // Seconds a statement may take before it fails; 0 waits for ever. Providers without time-outs
  // ignore it.
  virtual void SetQueryTimeout(int /*seconds*/) {}
  // Ends the statement (or bulk copy) running on this session now; the call running it raises
  // EStatementCancelled. Safe from any thread while the session's own thread runs a statement;
  // nothing happens when none runs. The session stays usable for the next statement.
  virtual void Cancel() {}
  // Bulk copy into `table` whose columns have the given kinds; raises where the database has none.
  virtual std::unique_ptr<ProviderBulkCopy> BeginBulkCopy(const std::string& table,
                                                          const std::vector<ProviderBulkCopy::Column>& columns,
                                                          const ProviderBulkCopy::Options& options);
};

struct TConnectSettings {
  std::string server;
  int port = 0;
  std::string database;
  std::string username;
  std::string password;
  std::vector<std::string> options;  // provider-specific "name=value"
  int loginTimeoutSeconds = 15;
  int queryTimeoutSeconds = 0;  // 0 waits for ever
};

// Opens a session of the provider named (case-insensitive) "SQLite" or "SQL Server"; raises with
// the provider's reason when it cannot.
std::unique_ptr<ProviderSession> OpenProviderSession(std::string_view providerName, const TConnectSettings& settings);

// "name=value" option lookup, names compared without regard to case; "" when missing.
std::string OptionValue(const std::vector<std::string>& options, std::string_view name);
void SetOptionValue(std::vector<std::string>& options, std::string_view name, std::string_view value);

}  // namespace quarrow
