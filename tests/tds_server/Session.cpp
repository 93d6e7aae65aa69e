#include "Session.h"

#include <algorithm>
#include <cctype>
#include <type_traits>
#include <variant>

#include "Collation.h"
#include "Convert.h"
#include "DdlExecutor.h"
#include "DmlExecutor.h"
#include "QueryExecutor.h"
#include "RpcExecutor.h"
#include "SettingsExecutor.h"
#include "TransactionExecutor.h"

namespace tds {


void InstallFunctions(sqlite3* db, Session* session);


Session::Session(ServerState& server) : server_(server), spid_(server.NextSpid()) {}

Session::~Session() {
  // Uncommitted work of a closed connection is rolled back, as SQL Server does.
  for (auto& [name, db] : dbs_) {
    if (!sqlite3_get_autocommit(db.get())) sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

sqlite3* Session::OpenDatabase(const std::string& name) {
  std::string canonical = server_.CanonicalDatabaseName(name);
  std::string key;
  for (char c : canonical) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = dbs_.find(key);
  if (found != dbs_.end()) return found->second.get();
  SqliteDb db = OpenSqlite(server_.DatabasePath(canonical));
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Before anything reads the schema: its text columns are declared with these collations.
  InstallCollations(db.get());
  Catalog::Ensure(db.get(), canonical);
  Catalog::EnsureTemp(db.get());
  InstallFunctions(db.get(), this);
  // An attention from the client ends a long step (an aggregate over millions of rows) at once,
  // as SQL Server answers attention at any moment, not only between rows.
  sqlite3_progress_handler(db.get(), 20000, &Session::OnProgress, this);
  sqlite3* raw = db.get();
  dbs_[key] = std::move(db);
  return raw;
}

int Session::OnProgress(void* self) {
  auto* session = static_cast<Session*>(self);
  if (!session->stepping_ || !session->attentionStops_ || session->sink_ == nullptr || !session->sink_->Cancelled()) return 0;
  session->interrupted_ = true;
  return 1;
}

void Session::Login(const std::string& database) {
  std::string name = database.empty() ? "master" : database;
  if (!server_.DatabaseExists(name)) {
    Raise(BatchError(4060, "Cannot open database \"" + name + "\" requested by the login. The login failed.", 11));
  }
  state_.currentDb = server_.CanonicalDatabaseName(name);
  db_ = OpenDatabase(state_.currentDb);
}

std::string Session::FullTableName(const TableInfo& table) const {
  return (table.temporary ? std::string("tempdb") : state_.currentDb) + "." + table.schema + "." + table.name;
}

std::string Session::StorageRef(const TableInfo& table) const {
  const std::string& s = table.storageName;
  if (s.rfind("temp.", 0) == 0) return "temp." + SqliteName(s.substr(5));
  return SqliteName(s);
}

int64_t Session::SchemaVersion() {
  // Temporary tables live in SQLite's temp schema, whose changes the main schema's counter does not
  // see: a #table dropped and created again in another shape must not keep the old shape. Both
  // counters only grow, so their sum changes whenever either schema does.
  int64_t version = 0;
  for (const char* pragma : {"PRAGMA main.schema_version", "PRAGMA temp.schema_version"}) {
    Stmt stmt = Prepare(db_, pragma);
    if (sqlite3_step(stmt.get()) == SQLITE_ROW) version += sqlite3_column_int64(stmt.get(), 0);
  }
  return version;
}

void Session::ExecuteBatch(const std::string& sql, const std::vector<Param>& params, ResultSink& sink) {
  auto cached = tokenCache_.find(sql);
  try {
    if (cached == tokenCache_.end()) {
      if (tokenCache_.size() > 512) tokenCache_.clear();
      cached = tokenCache_.emplace(sql, Tokenize(sql)).first;
    }
  } catch (const SqlException& e) {
    sink_ = &sink;
    ReportError(e.error);
    return;
  }
  toks_ = cached->second;
  params_ = &params;
  sink_ = &sink;
  stopBatch_ = false;
  const bool outerStops = attentionStops_;
  attentionStops_ = true;
  RunStatements(0, toks_.size() - kEndPadding);
  attentionStops_ = outerStops;
  sink_ = nullptr;
  params_ = nullptr;
}

int Session::ExecuteRpc(const std::string& procName, std::vector<Param> params, ResultSink& sink,
                        std::vector<Param>& outputs) {
  return RpcExecutor(*this).Call(procName, std::move(params), sink, outputs);
}

void Session::RunStatements(size_t begin, size_t end) {
  size_t i = Parser(toks_).SkipSeparators(begin, end);
  while (i < end && !stopBatch_) {
    size_t stmtEnd;
    try {
      stmtEnd = std::min(Parser(toks_).StatementEnd(i), end);
    } catch (const SqlException& e) {
      ReportError(AtLine(e.error, i));
      return;
    }
    ExecuteStatement(i, stmtEnd);
    i = Parser(toks_).SkipSeparators(stmtEnd, end);
  }
}

SqlError Session::AtLine(SqlError error, size_t token) const {
  // An error raised inside a nested statement (a block, a procedure) already knows its line.
  if (error.line == 0 && token < toks_.size()) error.line = toks_[token].line;
  return error;
}

void Session::ReportError(const SqlError& error) {
  sink_->Error(error);
  sink_->Done(kDoneError | kDoneMore | state_.InTransactionBit(), 0, 0);
  if (error.scope == ErrorScope::Transaction || (state_.options.xactAbort && error.severity >= 11)) {
    if (state_.transaction.tranCount > 0 || !sqlite3_get_autocommit(db_)) RollBackOpenTransaction(*sink_);
    stopBatch_ = true;
  }
  if (error.scope == ErrorScope::Batch) stopBatch_ = true;
}

void Session::RollBackOpenTransaction(ResultSink& sink) {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  state_.transaction.Forget();
  sink.TransactionChanged(10);
}

void Session::BeginStatement(bool writesOnlyTemporary) {
  // A statement outside a transaction takes the write lock before it reads: a deferred one that
  // read first could not write after another session's commit (SQLite answers "locked" at once,
  // where SQL Server makes the statement wait for the other's locks). A statement that writes only
  // a temporary table (this session's own) needs no lock on the database: as in SQL Server, it
  // does not wait for another session's write.
  if (state_.transaction.savepointDepth == 0 && sqlite3_get_autocommit(db_)) {
    Exec(db_, writesOnlyTemporary ? "BEGIN" : "BEGIN IMMEDIATE");
    state_.transaction.statementTransaction = true;
  }
  std::string name = "s" + std::to_string(state_.transaction.savepointDepth++);
  Exec(db_, "SAVEPOINT " + name);
}

void Session::EndStatement(bool ok) {
  std::string name = "s" + std::to_string(--state_.transaction.savepointDepth);
  if (!ok) sqlite3_exec(db_, ("ROLLBACK TO " + name).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db_, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
  if (state_.transaction.savepointDepth == 0 && state_.transaction.statementTransaction) {
    state_.transaction.statementTransaction = false;
    if (!sqlite3_get_autocommit(db_) && state_.transaction.tranCount == 0 &&
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::string message = sqlite3_errmsg(db_);
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw StorageError(message);
    }
  }
}

void Session::CheckDeadlock() {
  // A dropped connection ends like a network failure: no answer, the socket closed, the open
  // transaction rolled back.
  if (server_.TakeDisconnect()) throw ProtocolError("connection dropped by DBCC TDSTEST_DISCONNECT");
  if (!server_.TakeDeadlock()) return;
  Raise(SqlError{1205, 13, 51,
                 "Transaction (Process ID " + std::to_string(spid_) +
                     ") was deadlocked on lock resources with another process and has been chosen as the deadlock "
                     "victim. Rerun the transaction.",
                 ErrorScope::Transaction});
}

namespace {

template <class T, class... Kinds>
inline constexpr bool kIsOneOf = (std::is_same_v<T, Kinds> || ...);

}  // namespace

void Session::ExecuteStatement(size_t begin, size_t end) {
  try {
    functionError_.reset();
    slots_.clear();
    const Statement statement = Parser(toks_).Parse(begin, end);
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, Block>) {
            RunStatements(s.body.begin, s.body.end);
          } else if constexpr (std::is_same_v<T, IfStatement>) {
            RunIf(s);
          } else if constexpr (kIsOneOf<T, BeginTransaction, CommitTransaction, RollbackTransaction>) {
            TransactionExecutor(*this).Run(s);
          } else if constexpr (kIsOneOf<T, SetIdentityInsert, SetOption, UseDatabase, DbccTestHook>) {
            SettingsExecutor(*this).Run(s);
          } else if constexpr (kIsOneOf<T, CreateDatabase, CreateSchema, CreateTable, CreateIndex, DropTable, DropIndex,
                                        DropDatabase, AlterTable, TruncateTable>) {
            DdlExecutor(*this).Run(s);
          } else if constexpr (kIsOneOf<T, Insert, Update, Delete, InsertBulk>) {
            DmlExecutor(*this).Run(s);
          } else if constexpr (kIsOneOf<T, Select, Print>) {
            QueryExecutor(*this).Run(s);
          } else {
            static_assert(std::is_same_v<T, ExecProcedure>, "every statement has an executor");
            RpcExecutor(*this).Run(s);
          }
        },
        statement);
  } catch (const SqlException& e) {
    ReportError(AtLine(e.error, begin));
  } catch (const AttentionStop&) {
    // The client asked to stop: the rest of the batch does not run, and no error is said.
    stopBatch_ = true;
  } catch (const StorageError& e) {
    ReportError(AtLine(BatchError(50000, std::string("TDS test server storage error: ") + e.what()), begin));
  } catch (const ProtocolError&) {
    throw;
  } catch (const std::exception& e) {
    // A fault of the server itself: report it as an error rather than end the connection.
    ReportError(AtLine(BatchError(50000, std::string("TDS test server internal error: ") + e.what()), begin));
  }
}

void Session::RunIf(const IfStatement& statement) {
  if (QueryExecutor(*this).ConditionHolds(statement)) {
    RunStatements(statement.then.begin, statement.then.end);
  } else if (statement.otherwise) {
    RunStatements(statement.otherwise->begin, statement.otherwise->end);
  }
}

}  // namespace tds
