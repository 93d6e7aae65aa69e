#pragma once
// One client's session: its state (SessionState), the batch driver that has each statement parsed
// and run by the executor of its family (*Executor.h), and what those executors share: the SQLite
// storage, table names, the translation of expressions and queries, and the storing of rows.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Catalog.h"
#include "Convert.h"
#include "Lexer.h"
#include "Parser.h"
#include "Server.h"
#include "SessionState.h"
#include "Sqlite.h"
#include "SqlError.h"
#include "Statements.h"
#include "TdsCodec.h"
#include "Value.h"

namespace tds {

// Where results go; the connection turns them into TDS tokens.
// A statement ended by the client's attention: the batch stops without an error.
struct AttentionStop {};

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void Columns(const std::vector<OutColumn>& columns) = 0;
  virtual void Row(const std::vector<Value>& values) = 0;
  // A statement ended: DONE (or DONEINPROC inside a procedure call).
  virtual void Done(uint16_t status, uint16_t curCmd, uint64_t rows) = 0;
  virtual void Error(const SqlError& error) = 0;
  virtual void Info(int number, const std::string& message) = 0;
  virtual void DatabaseChanged(const std::string& newDb, const std::string& oldDb) = 0;
  // 8 begin, 9 commit, 10 rollback
  virtual void TransactionChanged(int type) = 0;
  virtual bool Cancelled() = 0;
};

inline constexpr uint16_t kDoneMore = 0x0001;
inline constexpr uint16_t kDoneError = 0x0002;
inline constexpr uint16_t kDoneAttn = 0x0020;

class Session {
 public:
  explicit Session(ServerState& server);
  ~Session();

  int Spid() const { return spid_; }
  const std::string& CurrentDatabase() const { return state_.currentDb; }
  int TranCount() const { return state_.transaction.tranCount; }

  // Opens the login database; raises 4060 when it does not exist.
  void Login(const std::string& database);

  // Runs a batch. Errors are reported to the sink; the batch stops where SQL Server would.
  void ExecuteBatch(const std::string& sql, const std::vector<Param>& params, ResultSink& sink);
  // Runs a remote procedure call (sp_executesql and the prepare family, or a procedure by name).
  // Output parameters come back through `outputs`; the return status is the result.
  int ExecuteRpc(const std::string& procName, std::vector<Param> params, ResultSink& sink, std::vector<Param>& outputs);

  // Bulk load: the rows of a BULK LOAD message for the table named by the last "insert bulk".
  bool BulkPending() const { return state_.pendingBulkLoad.has_value(); }
  void BulkLoad(std::string_view message, uint32_t tdsVersion, ResultSink& sink);

 private:
  friend class TransactionExecutor;
  friend class SettingsExecutor;
  friend class DdlExecutor;
  friend class DmlExecutor;
  friend class QueryExecutor;
  friend class RpcExecutor;

  struct AssignSlot {
    SqlType type;
    ColumnTarget target;  // the column, as errors name it
    bool nullable = true;
    bool converted = false;  // the value is converted explicitly to exactly the column's type
    const char* statement = "UPDATE";  // names the statement in the NULL error
  };
  // The tables an expression's column names refer to: a SELECT's FROM clause (read when first
  // needed), or the table an UPDATE or DELETE changes.
  struct TableScope {
    size_t fromBegin = 0, fromEnd = 0;
    bool resolved = false;
    std::vector<std::pair<std::string, std::optional<TableInfo>>> tables;  // alias, table (none: not known)
  };
  // Makes a scope the innermost while it lives.
  class ScopeGuard {
   public:
    ScopeGuard(Session& session, TableScope scope);
    ~ScopeGuard();
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

   private:
    Session& session_;
  };
  // What a failed step changed, for the error that tells it.
  enum class Change { Insert, Update, Delete };
  struct ChangedTable {
    const TableInfo& table;
    Change change;
    const std::vector<Value>* row = nullptr;  // the row refused, for the key it repeats
  };

  // Storage
  sqlite3* OpenDatabase(const std::string& name);
  Catalog CatalogFor(const std::string& name) { return Catalog(db_, !name.empty() && name[0] == '#'); }
  std::string FullTableName(const TableInfo& table) const;
  std::string StorageRef(const TableInfo& table) const;
  int64_t SchemaVersion();

  // Batch driver (Session.cpp)
  void RunStatements(size_t begin, size_t end);
  void ExecuteStatement(size_t begin, size_t end);
  void RunIf(const IfStatement& statement);
  void ReportError(const SqlError& error);
  // `error` with the line of the batch on which the token `token` stands, unless it has one.
  SqlError AtLine(SqlError error, size_t token) const;
  // Rolls back the open transaction, whatever ended it, and tells the client.
  void RollBackOpenTransaction(ResultSink& sink);
  // Each statement that changes data is all or nothing: a savepoint around it, and a transaction
  // of its own outside BEGIN TRAN. `writesOnlyTemporary`: it changes a temporary table only.
  void BeginStatement(bool writesOnlyTemporary = false);
  void EndStatement(bool ok);
  // Runs `work` as one statement: kept when it returns, undone when it throws.
  template <class Work>
  void AsOneStatement(bool writesOnlyTemporary, Work work);
  void CheckDeadlock();

  // Tokens the expression translator reads
  size_t SkipToMatchingParen(size_t open) const { return Parser(toks_).SkipToMatchingParen(open); }
  // Raises 1033 for a nested SELECT in [begin, end) ordered without TOP or OFFSET.
  void CheckNestedOrderBy(size_t begin, size_t end) const;
  ObjectName ParseObjectName(size_t& i) const { return Parser(toks_).ParseObjectName(i); }
  std::string TypeTextAt(size_t& i, size_t end) const { return Parser(toks_).TypeTextAt(i, end); }

  // Names and tables
  TableInfo ResolveTable(const ObjectName& name, int missingError = 208);
  std::optional<TableInfo> FindTable(const ObjectName& name);

  // SQLite's failures as SQL Server's errors (StepErrors.cpp)
  // Steps `stmt` once: true for a row, false when it has run to its end. A failure raises the error
  // SQL Server gives: the one a function of this server raised; for a statement changing a table,
  // the key, NOT NULL or foreign key it violates; else SQLite's error in SQL Server's terms, where
  // `nearToken` names the text a syntax error is near. A statement of the server's own (no
  // `nearToken`) fails otherwise only when the storage does.
  bool StepOrRaise(sqlite3_stmt* stmt, const std::string& nearToken, const std::optional<ChangedTable>& changed = {});
  SqlError MapConstraintError(const std::string& message, const ChangedTable& changed);
  SqlError MapSqliteError(int rc, const std::string& message, const std::string& nearToken);

  // Translation of queries and expressions to SQLite
  std::string Translate(size_t begin, size_t end);
  std::string TranslateFunction(size_t& i, size_t end);
  std::string TranslateTableRef(size_t& i, size_t end);
  void RefreshDatabaseList();
  // Whether the expression is one CONVERT or CAST call to exactly `type`, a type whose values
  // converting again to it would keep as they are.
  bool ConvertsExplicitlyTo(size_t begin, size_t end, const SqlType& type) const;
  // Per item of a plain SELECT list: whether it converts explicitly to `types[k]` exactly.
  std::vector<bool> ItemsConvertedTo(size_t selectToken, size_t end, const std::vector<const SqlType*>& types) const;
  Stmt PrepareTranslated(const std::string& sql, const std::string& nearToken);
  void BindParams(sqlite3_stmt* stmt);
  Value EvaluateScalar(size_t begin, size_t end);
  // `itemTypes`: the SQL Server types of the select list's items, where known (see StaticType);
  // an expression column takes its item's type, and `converted[c]` tells that its values must be
  // converted to it.
  std::vector<OutColumn> DescribeColumns(sqlite3_stmt* stmt, const std::vector<std::vector<Value>>& rows,
                                         const std::vector<std::optional<SqlType>>& itemTypes = {},
                                         std::vector<bool>* converted = nullptr);
  void RunQuery(sqlite3_stmt* stmt, bool emitDone, const std::vector<std::optional<SqlType>>& itemTypes = {});

  // The types of the select list's items when some are expressions; empty when none is, or when
  // the items do not match the statement's columns one to one.
  std::vector<std::optional<SqlType>> ExpressionItemTypes(sqlite3_stmt* stmt, size_t selectToken, size_t end);
  // Static types of expressions (ExprType.cpp).
  TableScope ScopeOfSelect(size_t selectToken, size_t end) const;
  void ResolveScope(TableScope& scope);
  void ReadFromClause(TableScope& scope);
  // The type of a column named in the scopes, innermost first; `qualifier` is the alias or table
  // name written before it, if any.
  std::optional<SqlType> ColumnType(const std::string& qualifier, const std::string& column);
  // The types of a SELECT's items; empty when the list holds a *.
  std::vector<std::optional<SqlType>> SelectItemTypes(size_t selectToken, size_t end);
  // The same for one SELECT of a UNION, EXCEPT or INTERSECT.
  std::vector<std::optional<SqlType>> BranchItemTypes(size_t selectToken, size_t end);
  // The SQL Server type of the expression, where its text and the tables in scope tell it.
  // Raises 8117 for an aggregate over a type it does not take.
  std::optional<SqlType> StaticType(size_t begin, size_t end);
  std::optional<SqlType> FunctionType(size_t begin, size_t end);

  // Data changes
  // `converted[k]`: the k-th values are already of their column's type (an explicit conversion to
  // exactly that type made them), so converting them again would change nothing.
  void InsertRows(const TableInfo& table, const std::vector<int>& columns, std::vector<std::vector<Value>>& rows,
                  bool fromBulk, bool keepNulls, bool keepIdentity, const std::vector<bool>& converted = {});
  // Rows one at a time from `nextRow`, which fills the row it is given (its values' buffers can be
  // reused) and answers false after the last; returns the number of rows inserted.
  // `checkStored`, when given, sees each row as it is about to be stored (every column of the
  // table, converted) and may raise to refuse it. `converted` is read afresh for every row, so a
  // source that decodes some values straight into their stored form marks them there row by row.
  // The checks of bulk values (their length, a NULL into NOT NULL) still apply to such values.
  using RowSource = std::function<bool(std::vector<Value>& row)>;
  using StoredRowCheck = std::function<void(const std::vector<Value>& row)>;
  size_t InsertRows(const TableInfo& table, const std::vector<int>& columns, const RowSource& nextRow, bool fromBulk,
                    bool keepNulls, bool keepIdentity, const std::vector<bool>& converted = {},
                    const StoredRowCheck& checkStored = {});
  // INSERT ... SELECT run by SQLite in one statement, each value checked and converted by
  // tds_assign. Only for rows that need nothing the statement cannot give (identity and timestamp
  // values, defaults, typed values converted implicitly): see InsertSelectFitsSqlite. Answers the
  // number of rows inserted, or nothing, with nothing stored, when the statement failed: the caller
  // then inserts row by row, which reports the error as it must read.
  static bool InsertSelectFitsSqlite(const TableInfo& table, const std::vector<int>& columns,
                                     const std::vector<bool>& keepsItsType);
  std::optional<uint64_t> InsertSelectInSqlite(const TableInfo& table, const std::vector<int>& columns,
                                               const std::string& translatedSelect,
                                               const std::vector<bool>& converted);
  // A slot for tds_assign: the checks and conversion of values assigned to `column` by
  // `statement` ("INSERT" or "UPDATE"). Answers the slot's number.
  size_t AddAssignSlot(const TableInfo& table, const ColumnDef& column, bool converted, const char* statement);
  Value DefaultFor(const ColumnDef& column, const TableInfo& table);

  ServerState& server_;
  int spid_;
  std::map<std::string, SqliteDb> dbs_;
  sqlite3* db_ = nullptr;
  SessionState state_;

  // The batch being run
  std::vector<Token> toks_;
  const std::vector<Param>* params_ = nullptr;
  ResultSink* sink_ = nullptr;
  bool stopBatch_ = false;
  bool stepping_ = false;     // within StepOrRaise's sqlite3_step: an attention may interrupt it
  bool attentionStops_ = false;  // a batch's statements run: an attention ends the statement
  bool interrupted_ = false;  // the progress handler interrupted the step for an attention
  static int OnProgress(void* self);

  std::vector<AssignSlot> slots_;
  std::vector<TableScope> scopes_;
  std::optional<SqlError> functionError_;
  std::unordered_map<std::string, std::vector<Token>> tokenCache_;
  struct InsertCache {
    int64_t schemaVersion = -1;
    std::string key;
    TableInfo table;
    Stmt stmt;
  };
  std::map<std::string, InsertCache> insertCache_;
  std::map<std::string, std::pair<int64_t, TableInfo>> tableCache_;

 public:
  // Used by the SQL functions the engine installs in SQLite.
  void SetFunctionError(SqlError error) { functionError_ = std::move(error); }
  const AssignSlot& Slot(int index) const { return slots_[static_cast<size_t>(index)]; }
  size_t SlotCount() const { return slots_.size(); }
  std::optional<int64_t> ScopeIdentity() const { return state_.scopeIdentity; }
  std::optional<int64_t> ObjectIdOf(const std::string& name);
  std::optional<std::string> ObjectNameOf(int64_t id);
  ServerState& Server() { return server_; }
};

template <class Work>
void Session::AsOneStatement(bool writesOnlyTemporary, Work work) {
  BeginStatement(writesOnlyTemporary);
  try {
    work();
  } catch (...) {
    EndStatement(false);
    throw;
  }
  EndStatement(true);
}

}  // namespace tds
