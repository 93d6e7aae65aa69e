#include "engine/UUniDBWriter.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "engine/UBulkExecutor.h"
#include "engine/UOneByOneExecutor.h"
#include "platform/TextUtil.h"

namespace quarrow {

void TUniDBWriter::Execute(const std::string& sql) {
  TUniQuery query(Connection);
  query.SQL = sql;
  query.ExecSQL();
}

void TUniDBWriter::SetLoadSettings(const TLoadSettings& settings) {
  loadSettings_ = settings;
  SqlCreator().InvalidTextAsCp1252 = settings.InvalidTextAsCp1252;
}

int TUniDBWriter::BulkBatchRows() const { return loadSettings_.BulkBatchRows; }

TStoredRows TUniDBWriter::Stored() const {
  // An all-or-nothing load stores nothing before its commit.
  if (atomic_) return finished_;
  if (executor_) return executor_->Stored();
  return finished_;
}

void TUniDBWriter::EmptyTable() {
  try {
    Execute(sqlCreator_->TruncateSql());
  } catch (const std::exception&) {
    // A table that cannot be truncated (referenced by a foreign key, say) is emptied row by row.
    std::string del = sqlCreator_->DeleteSql();
    try {
      Execute(del);
    } catch (const std::exception& error) {
      throw std::runtime_error(del + "\r\n" + error.what());
    }
  }
}

void TUniDBWriter::BeforeWork() {
  RowIndex = 0;
  finished_ = {};
  TargetBlocked = false;
  atomic_ = false;
  limitReached_ = false;
  if (Connection == nullptr) throw std::runtime_error(ClassName() + " has no connection");
  if (FieldNames().empty()) throw std::runtime_error("FieldNames is not init.");
  CheckTarget();
  if (TargetBlocked) return;
  const bool replace = LowerCase(TableStruct().LoadType) == "replace";
  const TLoadSettings& settings = loadSettings_;
  if (replace && settings.AtomicReplace) {
    // A transaction left open would take this one in as a nested one that a commit cannot end.
    if (Connection->InTransaction()) Connection->Rollback();
    Connection->StartTransaction();
    atomic_ = true;
  }
  try {
    if (replace) EmptyTable();
    BeforeRows();
    executor_.reset();
    executor_ = CreateExecutor(settings.OverlapBatches);
  } catch (...) {
    if (atomic_) RollbackLoad();
    throw;
  }
}

std::unique_ptr<TDBWriteExecutor> TUniDBWriter::CreateExecutor(bool overlapBatches) {
  if (ExecutorKind() == "loader") {
    auto bulk = std::make_unique<TBulkExecutor>(*sqlCreator_, *Connection, BulkBatchRows());
    bulk->OuterTransaction = atomic_;
    bulk->Log = Log;
    // A second connection would wait for this one's locks or write outside its transaction.
    bulk->Batches.Overlap = overlapBatches && !atomic_;
    bulk->Batches.SecondConnectionSetup = atomic_ ? std::nullopt : SessionSetup();
    bulk->KeepReadOrder = TargetNumbersRows();
    bulk->DirectCopy = loadSettings_.DirectBulkCopy;
    bulk->KeepIdentity = WritesIdentity();
    bulk->Batches.OnRowError = [this](const TDeferredRowError& error) {
      if (!OnDeferredRowError) throw EItemAbort("A row of a refused batch failed: " + error.Message);
      const bool goOn = OnDeferredRowError(error);
      if (!goOn) limitReached_ = true;
      return goOn;
    };
    bulk->Batches.OnRowsDropped = [this](int rows) {
      if (OnRowsDropped) OnRowsDropped(rows);
    };
    if (bulk->Prepare()) return bulk;
  }
  auto rows = std::make_unique<TOneByOneExecutor>(*sqlCreator_, *Connection);
  rows->OuterTransaction = atomic_;
  rows->Log = Log;
  rows->Prepare();
  return rows;
}

void TUniDBWriter::FlushPending() {
  if (executor_) executor_->Flush();
}

void TUniDBWriter::Write() {
  executor_->Write(RowIndex, CurrentRecord);
  ++RowIndex;
}

void TUniDBWriter::EndExecutor() {
  if (!atomic_) finished_ = Stored();
  executor_.reset();
}

void TUniDBWriter::RollbackLoad() {
  EndExecutor();
  atomic_ = false;
  finished_ = {};
  try {
    Connection->Rollback();
  } catch (const std::exception& error) {
    // A connection that broke took the transaction with it.
    (Log != nullptr ? *Log : TLog::Global()).Debug(std::string("TUniDBWriter: rollback: ") + error.what());
  }
  (Log != nullptr ? *Log : TLog::Global()).Info("The load into " + SqlCreator().QualifiedTableName() +
                      " was rolled back; the table keeps the rows it had before.");
}

void TUniDBWriter::AbandonWork() {
  if (!atomic_) {
    AfterWork();
    return;
  }
  RollbackLoad();
  AfterRows();
}

void TUniDBWriter::AfterWork() {
  if (atomic_) {
    TStoredRows written;
    try {
      if (executor_) executor_->Finish();
      if (limitReached_) {
        throw ELoadRolledBack("The error limit was reached; the load was rolled back and the table keeps the rows "
                              "it had before.");
      }
      written = executor_ ? executor_->Stored() : TStoredRows{};
    } catch (...) {
      AbandonWork();
      throw;
    }
    EndExecutor();
    atomic_ = false;
    try {
      Connection->Commit();
    } catch (const std::exception& error) {
      // A commit that got no answer may have been carried out or not.
      finished_ = {0, 0, written.LastRecord};
      AfterRows();
      throw EItemAbort(std::string("The load could not be committed; whether the target kept it is unknown: ") +
                       error.what());
    }
    finished_ = written;
    AfterRows();
    return;
  }
  if (executor_) executor_->Finish();
  EndExecutor();
  AfterRows();
}

}  // namespace quarrow
