#include "Session.h"

#include <algorithm>
#include <cctype>

#include "Collation.h"
#include "Convert.h"

namespace tds {


void InstallFunctions(sqlite3* db, Session* session);

namespace {

bool Lower(const Token& t, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (t.Is(w)) return true;
  }
  return false;
}

}  // namespace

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
  sqlite3* raw = db.get();
  dbs_[key] = std::move(db);
  return raw;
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
  RunStatements(0, toks_.size() - kEndPadding);
  sink_ = nullptr;
  params_ = nullptr;
}

void Session::RunStatements(size_t begin, size_t end) {
  size_t i = begin;
  while (i < end && !stopBatch_) {
    if (toks_[i].IsPunct(";")) {
      ++i;
      continue;
    }
    size_t stmtEnd;
    try {
      stmtEnd = std::min(StatementEnd(i), end);
    } catch (const SqlException& e) {
      ReportError(e.error);
      return;
    }
    ExecuteStatement(i, stmtEnd);
    i = stmtEnd;
  }
}

void Session::ReportError(const SqlError& error) {
  sink_->Error(error);
  sink_->Done(kDoneError | kDoneMore | state_.InTransactionBit(), 0, 0);
  if (error.scope == ErrorScope::Transaction || (state_.options.xactAbort && error.severity >= 11)) {
    if (state_.transaction.tranCount > 0 || !sqlite3_get_autocommit(db_)) RollbackTransaction(*sink_);
    stopBatch_ = true;
  }
  if (error.scope == ErrorScope::Batch) stopBatch_ = true;
}

void Session::RollbackTransaction(ResultSink& sink) {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  state_.transaction.Forget();
  sink.TransactionChanged(10);
}

size_t Session::SkipToMatchingParen(size_t open) const {
  int depth = 0;
  for (size_t i = open; i < toks_.size(); ++i) {
    if (toks_[i].IsPunct("(")) ++depth;
    if (toks_[i].IsPunct(")")) {
      --depth;
      if (depth == 0) return i;
    }
    if (toks_[i].kind == Token::End) break;
  }
  Raise(SyntaxError(toks_[open].text));
}

bool Session::IsStatementStart(size_t i) const {
  const Token& t = toks_[i];
  if (t.kind == Token::End || t.IsPunct(";")) return true;
  if (t.kind != Token::Name || t.quoted) return false;
  if (t.Is("SELECT") || t.Is("WITH")) {
    if (i == 0) return true;
    const Token& prev = toks_[i - 1];
    return !(prev.IsPunct("(") || prev.Is("UNION") || prev.Is("ALL") || prev.Is("EXCEPT") || prev.Is("INTERSECT") ||
             prev.Is("EXISTS"));
  }
  // DROP TABLE IF EXISTS (and DROP INDEX, VIEW, ... IF EXISTS) is one statement.
  if (t.Is("IF") && i >= 2 && toks_[i - 2].Is("DROP") && toks_[i + 1].Is("EXISTS")) return false;
  return Lower(t, {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "TRUNCATE", "SET", "IF", "ELSE", "BEGIN",
                   "END", "COMMIT", "ROLLBACK", "USE", "EXEC", "EXECUTE", "DECLARE", "PRINT", "DBCC", "WHILE",
                   "RETURN", "GO", "SAVE", "MERGE", "RAISERROR", "THROW"});
}

size_t Session::StatementEnd(size_t start) const {
  const Token& first = toks_[start];
  auto scanToNext = [&](size_t from) {
    size_t i = from;
    int caseDepth = 0;
    while (toks_[i].kind != Token::End) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      // CASE ... END may hold ELSE and END, which otherwise start statements.
      if (toks_[i].Is("CASE")) ++caseDepth;
      if (caseDepth > 0) {
        if (toks_[i].Is("END")) --caseDepth;
        ++i;
        continue;
      }
      if (toks_[i].IsPunct(")")) Raise(SyntaxError(")"));
      if (IsStatementStart(i)) return i;
      ++i;
    }
    return i;
  };
  if (first.Is("SELECT") || first.Is("WITH") || first.Is("DELETE") || first.Is("PRINT") || first.Is("EXEC") ||
      first.Is("EXECUTE") || first.Is("DBCC") || first.Is("TRUNCATE") || first.Is("USE") || first.Is("DROP") ||
      first.Is("DECLARE") || first.Is("RAISERROR") || first.Is("ALTER") || first.Is("RETURN")) {
    return scanToNext(start + 1);
  }
  if (first.Is("CREATE")) {
    size_t i = start + 1;
    if (toks_[i].Is("VIEW") || toks_[i].Is("PROCEDURE") || toks_[i].Is("PROC") || toks_[i].Is("FUNCTION") ||
        toks_[i].Is("TRIGGER")) {
      return toks_.size() - kEndPadding;
    }
    return scanToNext(i);
  }
  if (first.Is("INSERT")) {
    size_t i = start + 1;
    if (toks_[i].Is("BULK")) return toks_.size() - kEndPadding;  // its WITH belongs to it
    while (toks_[i].kind != Token::End) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      if (toks_[i].Is("VALUES")) {
        ++i;
        while (toks_[i].IsPunct("(")) {
          i = SkipToMatchingParen(i) + 1;
          if (!toks_[i].IsPunct(",")) break;
          ++i;
        }
        return i;
      }
      if (toks_[i].Is("SELECT")) return scanToNext(i + 1);
      if (toks_[i].Is("DEFAULT")) return std::min(i + 2, toks_.size() - kEndPadding);
      if (toks_[i].Is("EXEC") || toks_[i].Is("EXECUTE")) return scanToNext(i + 1);
      if (IsStatementStart(i) && !toks_[i].Is("SELECT")) return i;
      ++i;
    }
    return i;
  }
  if (first.Is("UPDATE")) {
    size_t i = start + 1;
    // The first SET belongs to the UPDATE.
    while (toks_[i].kind != Token::End && !toks_[i].Is("SET")) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      ++i;
    }
    return scanToNext(i + 1);
  }
  if (first.Is("SET")) {
    size_t i = start + 1;
    if (toks_[i].kind == Token::Variable) return scanToNext(i + 1);
    if (toks_[i].Is("TRANSACTION")) {
      // SET TRANSACTION ISOLATION LEVEL READ COMMITTED | REPEATABLE READ | SNAPSHOT | SERIALIZABLE
      i += 3;
      if (toks_[i].Is("READ") || toks_[i].Is("REPEATABLE")) ++i;
      return std::min(i + 1, toks_.size() - kEndPadding);
    }
    // SET option[, option] ON|OFF|value
    while (toks_[i].kind != Token::End) {
      if (toks_[i].Is("ON") || toks_[i].Is("OFF")) return i + 1;
      if (toks_[i].kind == Token::Number || toks_[i].kind == Token::String) return i + 1;
      if (i > start + 1 && toks_[i - 1].Is("LANGUAGE")) return i + 1;
      if (i > start + 1 && toks_[i - 1].Is("DATEFORMAT")) return i + 1;
      if (i > start + 1 && toks_[i - 1].Is("DEADLOCK_PRIORITY")) return i + 1;
      if (toks_[i].IsPunct("-")) {
        ++i;
        continue;
      }
      ++i;
    }
    return i;
  }
  if (first.Is("IF")) {
    size_t i = start + 1;
    // Condition: up to the first statement keyword at depth 0.
    while (toks_[i].kind != Token::End) {
      if (toks_[i].IsPunct("(")) {
        i = SkipToMatchingParen(i) + 1;
        continue;
      }
      if (IsStatementStart(i) && !toks_[i].Is("SELECT")) break;
      ++i;
    }
    if (toks_[i].kind == Token::End) Raise(SyntaxError(toks_[i - 1].text));
    size_t thenEnd = StatementEnd(i);
    if (toks_[thenEnd].IsPunct(";") && toks_[thenEnd + 1].Is("ELSE")) ++thenEnd;
    if (toks_[thenEnd].Is("ELSE")) return StatementEnd(thenEnd + 1);
    return thenEnd;
  }
  if (first.Is("BEGIN")) {
    if (toks_[start + 1].Is("TRAN") || toks_[start + 1].Is("TRANSACTION") || toks_[start + 1].Is("DISTRIBUTED")) {
      size_t i = start + 2;
      if (toks_[start + 1].Is("DISTRIBUTED")) ++i;
      if (toks_[i].kind == Token::Name && !IsStatementStart(i)) ++i;
      return i;
    }
    // BEGIN ... END block
    size_t i = start + 1;
    while (toks_[i].kind != Token::End && !toks_[i].Is("END")) {
      if (toks_[i].IsPunct(";")) {
        ++i;
        continue;
      }
      i = StatementEnd(i);
    }
    if (toks_[i].kind == Token::End) Raise(SyntaxError(toks_[i - 1].text));
    return i + 1;
  }
  if (first.Is("COMMIT") || first.Is("ROLLBACK") || first.Is("SAVE")) {
    size_t i = start + 1;
    if (toks_[i].Is("TRAN") || toks_[i].Is("TRANSACTION") || toks_[i].Is("WORK")) ++i;
    if ((toks_[i].kind == Token::Name && !IsStatementStart(i)) || toks_[i].kind == Token::Variable) ++i;
    return i;
  }
  if (first.Is("END") || first.Is("ELSE") || first.Is("GO")) Raise(SyntaxError(first.text));
  Raise(SyntaxError(first.text));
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

void Session::ExecuteStatement(size_t begin, size_t end) {
  const Token& first = toks_[begin];
  try {
    functionError_.reset();
    slots_.clear();
    if (first.Is("SELECT") || first.Is("WITH")) {
      ExecSelect(begin, end);
    } else if (first.Is("INSERT")) {
      if (toks_[begin + 1].Is("BULK")) {
        ExecInsertBulk(begin, end);
      } else {
        ExecInsert(begin, end);
      }
    } else if (first.Is("UPDATE")) {
      ExecUpdate(begin, end);
    } else if (first.Is("DELETE")) {
      ExecDelete(begin, end);
    } else if (first.Is("CREATE")) {
      ExecCreate(begin, end);
    } else if (first.Is("DROP")) {
      ExecDrop(begin, end);
    } else if (first.Is("ALTER")) {
      ExecAlter(begin, end);
    } else if (first.Is("TRUNCATE")) {
      ExecTruncate(begin, end);
    } else if (first.Is("SET")) {
      ExecSet(begin, end);
    } else if (first.Is("IF")) {
      ExecIf(begin, end);
    } else if (first.Is("BEGIN")) {
      ExecBegin(begin, end);
    } else if (first.Is("COMMIT")) {
      ExecCommit(begin, end);
    } else if (first.Is("ROLLBACK")) {
      ExecRollback(begin, end);
    } else if (first.Is("USE")) {
      ExecUse(begin, end);
    } else if (first.Is("EXEC") || first.Is("EXECUTE")) {
      ExecExec(begin, end);
    } else if (first.Is("DBCC")) {
      ExecDbcc(begin, end);
    } else if (first.Is("PRINT")) {
      ExecPrint(begin, end);
    } else {
      Raise(SyntaxError(first.text));
    }
  } catch (const SqlException& e) {
    ReportError(e.error);
  } catch (const StorageError& e) {
    ReportError(BatchError(50000, std::string("TDS test server storage error: ") + e.what()));
  } catch (const ProtocolError&) {
    throw;
  } catch (const std::exception& e) {
    // A fault of the server itself: report it as an error rather than end the connection.
    ReportError(BatchError(50000, std::string("TDS test server internal error: ") + e.what()));
  }
}

void Session::ExecPrint(size_t begin, size_t end) {
  Value v = EvaluateScalar(begin + 1, end);
  sink_->Info(0, v.kind == Value::Int ? std::to_string(v.i) : v.s);
}

void Session::ExecSet(size_t begin, size_t end) {
  size_t i = begin + 1;
  const Token& option = toks_[i];
  if (option.Is("IDENTITY_INSERT")) {
    ++i;
    ObjectName name = ParseObjectName(i);
    bool on = toks_[i].Is("ON");
    if (!on && !toks_[i].Is("OFF")) Raise(SyntaxError(toks_[i].text));
    auto table = FindTable(name);
    if (!table) {
      Raise(BatchError(1088, "Cannot find the object \"" + name.display +
                                 "\" because it does not exist or you do not have permissions."));
    }
    if (table->identityColumn < 0) {
      Raise(BatchError(8106, "Table '" + name.display + "' does not have the identity property. Cannot perform SET operation."));
    }
    if (on) {
      if (state_.identityInsert.tableId != 0 && state_.identityInsert.tableId != table->objectId) {
        Raise(BatchError(8107, "IDENTITY_INSERT is already ON for table '" + state_.identityInsert.displayName +
                                   "'. Cannot perform SET operation for table '" + name.display + "'."));
      }
      state_.identityInsert.tableId = table->objectId;
      state_.identityInsert.database = state_.currentDb;
      state_.identityInsert.displayName = FullTableName(*table);
    } else if (state_.identityInsert.tableId == table->objectId) {
      state_.identityInsert.tableId = 0;
      state_.identityInsert.displayName.clear();
    }
  } else if (option.Is("FMTONLY")) {
    state_.options.fmtOnly = toks_[i + 1].Is("ON");
  } else if (option.Is("NOCOUNT")) {
    state_.options.noCount = toks_[i + 1].Is("ON");
  } else if (option.Is("XACT_ABORT")) {
    state_.options.xactAbort = toks_[i + 1].Is("ON");
  } else if (option.kind == Token::Variable) {
    Raise(BatchError(137, "Must declare the scalar variable \"" + option.text + "\"."));
  } else {
    static const char* kAccepted[] = {"TEXTSIZE", "ANSI_NULLS", "ANSI_PADDING", "ANSI_WARNINGS", "ANSI_NULL_DFLT_ON",
                                      "ANSI_NULL_DFLT_OFF", "QUOTED_IDENTIFIER", "ARITHABORT", "ARITHIGNORE",
                                      "CONCAT_NULL_YIELDS_NULL", "NUMERIC_ROUNDABORT", "CURSOR_CLOSE_ON_COMMIT",
                                      "IMPLICIT_TRANSACTIONS", "DATEFORMAT", "DATEFIRST", "LANGUAGE", "LOCK_TIMEOUT",
                                      "DEADLOCK_PRIORITY", "TRANSACTION", "ROWCOUNT", "STATISTICS", "NOEXEC",
                                      "PARSEONLY", "SHOWPLAN_ALL", "QUERY_GOVERNOR_COST_LIMIT", "ANSI_DEFAULTS"};
    bool known = false;
    for (const char* k : kAccepted) known = known || option.Is(k);
    if (!known) Raise(BatchError(195, "'" + option.text + "' is not a recognized SET option.", 15));
    if (option.Is("IMPLICIT_TRANSACTIONS") && toks_[i + 1].Is("ON")) {
      Raise(BatchError(50000, "SET IMPLICIT_TRANSACTIONS ON is not supported by the TDS test server."));
    }
  }
  (void)end;
  sink_->Done(kDoneMore, 0xC1, 0);
}

void Session::ExecIf(size_t begin, size_t end) {
  size_t i = begin + 1;
  size_t condEnd = i;
  while (condEnd < end) {
    if (toks_[condEnd].IsPunct("(")) {
      condEnd = SkipToMatchingParen(condEnd) + 1;
      continue;
    }
    if (IsStatementStart(condEnd) && !toks_[condEnd].Is("SELECT")) break;
    ++condEnd;
  }
  std::string cond = Translate(i, condEnd);
  Stmt stmt = PrepareTranslated("SELECT CASE WHEN " + cond + " THEN 1 ELSE 0 END", toks_[i].text);
  BindParams(stmt.get());
  int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) {
    if (functionError_) Raise(*functionError_);
    Raise(MapSqliteError(rc, sqlite3_errmsg(db_), toks_[i].text));
  }
  bool truth = sqlite3_column_int(stmt.get(), 0) != 0;
  stmt.reset();
  size_t thenEnd = StatementEnd(condEnd);
  size_t elseStart = thenEnd;
  if (toks_[elseStart].IsPunct(";") && toks_[elseStart + 1].Is("ELSE")) ++elseStart;
  if (truth) {
    RunStatements(condEnd, thenEnd);
  } else if (elseStart < end && toks_[elseStart].Is("ELSE")) {
    RunStatements(elseStart + 1, end);
  }
}

void Session::ExecBegin(size_t begin, size_t end) {
  if (!(toks_[begin + 1].Is("TRAN") || toks_[begin + 1].Is("TRANSACTION") || toks_[begin + 1].Is("DISTRIBUTED"))) {
    RunStatements(begin + 1, end - 1);  // BEGIN ... END block
    return;
  }
  if (state_.transaction.tranCount == 0) {
    Exec(db_, "BEGIN IMMEDIATE");  // see BeginStatement
    sink_->TransactionChanged(8);
  }
  ++state_.transaction.tranCount;
  sink_->Done(kDoneMore | kDoneInXact, 0xD4, 0);
}

void Session::ExecCommit(size_t, size_t) {
  if (state_.transaction.tranCount == 0) {
    Raise(StatementError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
  }
  if (--state_.transaction.tranCount == 0) {
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw StorageError(sqlite3_errmsg(db_));
    sink_->TransactionChanged(9);
  }
  sink_->Done(kDoneMore | state_.InTransactionBit(), 0xD5, 0);
}

void Session::ExecRollback(size_t, size_t) {
  if (state_.transaction.tranCount == 0) {
    Raise(StatementError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
  }
  RollbackTransaction(*sink_);
  sink_->Done(kDoneMore, 0xD2, 0);
}

void Session::ExecUse(size_t begin, size_t) {
  const Token& name = toks_[begin + 1];
  if (name.kind != Token::Name) Raise(SyntaxError(name.text));
  if (!server_.DatabaseExists(name.text)) {
    Raise(BatchError(911, "Database '" + name.text + "' does not exist. Make sure that the name is entered correctly."));
  }
  std::string old = state_.currentDb;
  state_.currentDb = server_.CanonicalDatabaseName(name.text);
  db_ = OpenDatabase(state_.currentDb);
  sink_->DatabaseChanged(state_.currentDb, old);
  sink_->Info(5701, "Changed database context to '" + state_.currentDb + "'.");
  sink_->Done(kDoneMore, 0, 0);
}

void Session::ExecDbcc(size_t begin, size_t end) {
  const Token& command = toks_[begin + 1];
  if (command.Is("TDSTEST_DEADLOCK") && toks_[begin + 2].IsPunct("(") && toks_[begin + 3].kind == Token::Number) {
    // Test hook: the Nth data-changing statement from now, on any connection, is made a deadlock victim.
    server_.ArmDeadlock(std::stol(toks_[begin + 3].text));
    sink_->Info(2528, "DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  if (command.Is("TDSTEST_DISCONNECT") && toks_[begin + 2].IsPunct("(") && toks_[begin + 3].kind == Token::Number) {
    // Test hook: the Nth data-changing statement from now, on any connection, loses its connection.
    server_.ArmDisconnect(std::stol(toks_[begin + 3].text));
    sink_->Info(2528, "DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  (void)end;
  Raise(BatchError(2526, "Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options.", 16));
}

void Session::ExecExec(size_t begin, size_t end) {
  size_t i = begin + 1;
  ObjectName proc = ParseObjectName(i);
  std::vector<Param> params;
  while (i < end) {
    Param p;
    if (toks_[i].kind == Token::Variable && toks_[i + 1].IsPunct("=")) {
      p.name = toks_[i].text;
      i += 2;
    }
    size_t valueEnd = i;
    while (valueEnd < end && !toks_[valueEnd].IsPunct(",")) {
      if (toks_[valueEnd].IsPunct("(")) {
        valueEnd = SkipToMatchingParen(valueEnd) + 1;
        continue;
      }
      ++valueEnd;
    }
    p.value = EvaluateScalar(i, valueEnd);
    params.push_back(std::move(p));
    i = valueEnd;
    if (i < end && toks_[i].IsPunct(",")) ++i;
  }
  std::vector<Param> outputs;
  // Keep the batch state across the nested call.
  auto savedToks = toks_;
  auto savedParams = params_;
  auto savedStop = stopBatch_;
  ExecuteRpc(proc.name, std::move(params), *sink_, outputs);
  toks_ = std::move(savedToks);
  params_ = savedParams;
  stopBatch_ = savedStop;
}

}  // namespace tds
