#include "engine/UUniDBWriter.h"

#include <stdexcept>

#include "app/UDBImportSettings.h"
#include "platform/TextUtil.h"

namespace quarrow {

void TUniDBWriter::Execute(const std::string& sql) {
  TUniQuery query(Connection);
  query.SQL = sql;
  query.ExecSQL();
}

int TUniDBWriter::BulkBatchRows() const { return TDBImportSettings::Instance().BulkBatchRows; }

TStoredRows TUniDBWriter::Stored() const {
  if (bulk_) return bulk_->Stored();
  if (executor_) return executor_->Stored();
  return finished_;
}

void TUniDBWriter::BeforeWork() {
  RowIndex = 0;
  finished_ = {};
  TargetBlocked = false;
  if (Connection == nullptr) throw std::runtime_error(ClassName() + " has no connection");
  if (FieldNames().empty()) throw std::runtime_error("FieldNames is not init.");
  CheckTarget();
  if (TargetBlocked) return;
  if (LowerCase(TableStruct().LoadType) == "replace") {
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
  BeforeRows();
  query_ = std::make_unique<TUniQuery>(Connection);
  executor_ = std::make_unique<TOneByOneExecutor>(*sqlCreator_, *query_);
  bulk_.reset();
  if (ExecutorKind() == "loader") {
    bulk_ = std::make_unique<TBulkExecutor>(*sqlCreator_, *Connection, *executor_, BulkBatchRows());
    bulk_->Overlap = TDBImportSettings::Instance().OverlapBatches;
    bulk_->SecondConnectionSetup = SessionSetup();
    bulk_->KeepReadOrder = TargetNumbersRows();
    bulk_->OnRowError = [this](const TDeferredRowError& error) {
      if (!OnDeferredRowError) throw EItemAbort("A row of a refused batch failed: " + error.Message);
      return OnDeferredRowError(error);
    };
    bulk_->OnRowsDropped = [this](int rows) {
      if (OnRowsDropped) OnRowsDropped(rows);
    };
    if (!bulk_->Prepare()) bulk_.reset();
  }
  if (!bulk_) executor_->Prepare();
}

void TUniDBWriter::FlushPending() {
  if (bulk_) {
    bulk_->Flush();
  } else if (executor_) {
    executor_->Commit();
  }
}

void TUniDBWriter::Write() {
  if (bulk_) {
    bulk_->Write(CurrentRecord);
  } else {
    executor_->Write(RowIndex, CurrentRecord);
  }
  ++RowIndex;
}

void TUniDBWriter::AfterWork() {
  if (bulk_) bulk_->Finish();
  if (executor_) executor_->Finish();
  finished_ = Stored();
  bulk_.reset();
  executor_.reset();
  query_.reset();
  AfterRows();
}

}  // namespace quarrow
