#pragma once
// BEGIN, COMMIT and ROLLBACK TRANSACTION: the session's transaction nesting over one SQLite
// transaction.
#include "Statements.h"

namespace tds {

class Session;

class TransactionExecutor {
 public:
  explicit TransactionExecutor(Session& session) : session_(session) {}

  void Run(const BeginTransaction& statement);
  void Run(const CommitTransaction& statement);
  void Run(const RollbackTransaction& statement);

 private:
  Session& session_;
};

}  // namespace tds
