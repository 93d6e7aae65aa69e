#include "engine/UOneByOneExecutor.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "engine/UDataWriter.h"
#include "platform/TextUtil.h"

namespace quarrow {

TOneByOneExecutor::TOneByOneExecutor(TSqlCreator& creator, TUniConnection& connection)
    : creator_(creator), query_(&connection), binder_(creator) {
  helper_ = TDBObjectFactory::CreateDBHelper(NormalizeDBType(connection.ProviderName));
}

bool TOneByOneExecutor::Prepare() {
  PrepareStatement();
  BeginTransaction();
  return true;
}

void TOneByOneExecutor::PrepareStatement() {
  binder_.ClearDateLog();
  stored_ = {};
  CommitInterval = helper_->GetCommitCount();
  TUniConnection& connection = *query_.Connection;
  if (!OuterTransaction && helper_->UseTransaction() && connection.InTransaction()) connection.Rollback();
  query_.SQL = creator_.CreateWriteSql();
  query_.Params.clear();
  for (size_t i = 0; i < creator_.ParamNames.size(); ++i) query_.Params.push_back({creator_.ParamNames[i], TParamValue::Null()});
}

void TOneByOneExecutor::BeginTransaction() {
  pendingRows_ = 0;
  pendingBytes_ = 0;
  if (OuterTransaction || !helper_->UseTransaction()) return;
  try {
    query_.Connection->StartTransaction();
  } catch (const std::exception& error) {
    throw std::runtime_error(query_.SQL + "\r\n" + error.what());
  }
}

void TOneByOneExecutor::SetValues(const std::vector<TParamValue>& values) {
  for (size_t i = 0; i < values.size() && i < query_.Params.size(); ++i) AssignParamValue(query_.Params[i].value, values[i]);
}

void TOneByOneExecutor::CheckOuterTransaction(const std::string& failure) {
  bool open;
  try {
    open = query_.Connection->TransactionSurvived();
  } catch (const std::exception& error) {
    throw EItemAbort(std::string("The connection to the target failed: ") + error.what());
  }
  if (!open) throw EItemAbort("The target rolled back the transaction of this load: " + failure);
}

void TOneByOneExecutor::Finish() {
  binder_.ClearDateLog();
  if (OuterTransaction) return;
  if (helper_->UseTransaction() && query_.Connection->InTransaction()) CommitPending(false);
}

void TOneByOneExecutor::Flush() {
  if (OuterTransaction) return;
  if (helper_->UseTransaction() && query_.Connection->InTransaction()) CommitPending(true);
}

void TOneByOneExecutor::CommitPending(bool startNext) {
  TUniConnection& connection = *query_.Connection;
  try {
    connection.Commit();
  } catch (const std::exception& error) {
    // A commit that got no answer may have been carried out or not.
    if (pendingRows_ > 0) stored_.UncertainTo = std::max(stored_.UncertainTo, lastPendingRecord_);
    throw EItemAbort("The last " + std::to_string(pendingRows_) +
                     " rows could not be committed; whether the target kept them is unknown: " + error.what());
  }
  if (pendingRows_ > 0) {
    stored_.Rows += static_cast<int64_t>(pendingRows_);
    stored_.LastRecord = lastPendingRecord_;
  }
  pendingRows_ = 0;
  pendingBytes_ = 0;
  if (startNext) connection.StartTransaction();
}

void TOneByOneExecutor::KeepPendingRow() {
  if (pending_.size() <= pendingRows_) pending_.emplace_back();
  std::vector<TParamValue>& row = pending_[pendingRows_++];
  row.resize(query_.Params.size());
  for (size_t i = 0; i < row.size(); ++i) {
    AssignParamValue(row[i], query_.Params[i].value);
    pendingBytes_ += row[i].text.size() + sizeof(TParamValue);
  }
}

bool TOneByOneExecutor::RecoverLostTransaction() {
  TUniConnection& connection = *query_.Connection;
  if (!helper_->UseTransaction() || !connection.InTransaction()) return false;
  bool survived;
  try {
    survived = connection.TransactionSurvived();
  } catch (const std::exception& error) {
    // The server rolls back the open transaction of a connection it loses: its rows are gone, and
    // no commit is tried for them later.
    const size_t lost = pendingRows_;
    pendingRows_ = 0;
    try {
      connection.Rollback();
    } catch (const std::exception&) {
    }
    throw EItemAbort("The connection to the target failed; the last " + std::to_string(lost) +
                     " rows are not stored: " + error.what());
  }
  if (survived) return false;
  RunLog().Error("The target rolled back the open transaction; writing its " + std::to_string(pendingRows_) +
                       " rows again");
  current_.resize(query_.Params.size());
  for (size_t i = 0; i < current_.size(); ++i) std::swap(current_[i], query_.Params[i].value);
  try {
    connection.StartTransaction();
    for (size_t r = 0; r < pendingRows_; ++r) {
      for (size_t i = 0; i < current_.size(); ++i) AssignParamValue(query_.Params[i].value, pending_[r][i]);
      query_.ExecSQL();
    }
  } catch (const std::exception& error) {
    throw EItemAbort("The target rolled back a transaction of " + std::to_string(pendingRows_) +
                     " rows and they could not be written again: " + error.what());
  }
  for (size_t i = 0; i < current_.size(); ++i) std::swap(current_[i], query_.Params[i].value);
  return true;
}

void TOneByOneExecutor::ExecuteRow() {
  try {
    query_.ExecSQL();
  } catch (const std::exception& error) {
    throw std::runtime_error(query_.SQL + "\r\n" + error.what());
  }
}

void TOneByOneExecutor::Write(int rowIndex, int record) {
  try {
    ExecuteRow();
  } catch (const std::exception& error) {
    if (rowIndex <= 20 && !binder_.DateLog().empty()) {
      RunLog().Error("In TUniDBWriter.Write, All Date: " + binder_.DateLog());
      binder_.ClearDateLog();
    }
    if (OuterTransaction) {
      CheckOuterTransaction(error.what());
      throw;
    }
    if (!RecoverLostTransaction()) throw;
    // The row itself may have failed only because its transaction was chosen as a victim: it
    // gets one more try in the new transaction.
    try {
      ExecuteRow();
    } catch (const std::exception&) {
      RecoverLostTransaction();
      throw;
    }
  }
  binder_.ClearDateLog();
  if (OuterTransaction || !helper_->UseTransaction()) {
    // Counted as written; the writer's commit decides whether they are stored.
    ++stored_.Rows;
    stored_.LastRecord = record;
    return;
  }
  KeepPendingRow();
  lastPendingRecord_ = record;
  if ((rowIndex + 1) % CommitInterval == 0 || pendingBytes_ > PendingBytesLimit) CommitPending(true);
}

}  // namespace quarrow
