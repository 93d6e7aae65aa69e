#include "TransactionExecutor.h"

#include "Session.h"

namespace tds {

void TransactionExecutor::Run(const BeginTransaction&) {
  TransactionState& transaction = session_.state_.transaction;
  if (transaction.tranCount == 0) {
    Exec(session_.db_, "BEGIN IMMEDIATE");  // see Session::BeginStatement
    session_.sink_->TransactionChanged(8);
  }
  ++transaction.tranCount;
  session_.sink_->Done(kDoneMore | kDoneInXact, 0xD4, 0);
}

void TransactionExecutor::Run(const CommitTransaction&) {
  TransactionState& transaction = session_.state_.transaction;
  if (transaction.tranCount == 0) {
    Raise(StatementError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
  }
  if (--transaction.tranCount == 0) {
    if (sqlite3_exec(session_.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw StorageError(sqlite3_errmsg(session_.db_));
    }
    session_.sink_->TransactionChanged(9);
  }
  session_.sink_->Done(kDoneMore | session_.state_.InTransactionBit(), 0xD5, 0);
}

void TransactionExecutor::Run(const RollbackTransaction&) {
  if (session_.state_.transaction.tranCount == 0) {
    Raise(StatementError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
  }
  session_.RollBackOpenTransaction(*session_.sink_);
  session_.sink_->Done(kDoneMore, 0xD2, 0);
}

}  // namespace tds
