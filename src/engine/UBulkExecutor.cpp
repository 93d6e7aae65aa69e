#include "engine/UBulkExecutor.h"

#include "db/UniConnection.h"

namespace quarrow {

TBulkExecutor::TBulkExecutor(TSqlCreator& creator, TUniConnection& connection, int batchRows)
    : creator_(creator), connection_(connection), binder_(creator), stage_(creator), rows_(creator, connection) {
  Batches.BatchRows = batchRows < 1 ? 1 : batchRows;
  // Rows are bound long before any of them can fail on the server: there is no row to log dates for.
  binder_.KeepDateLog = false;
}

TBulkExecutor::~TBulkExecutor() = default;

bool TBulkExecutor::Prepare() {
  pipeline_.reset();
  rows_.OuterTransaction = OuterTransaction;
  rows_.PrepareStatement();
  stage_.Define(binder_, KeepReadOrder);
  stage_.CreateOn(connection_);
  if (!stage_.KeepsValues(connection_)) return false;
  pipeline_ = std::make_unique<TBatchPipeline>(stage_, connection_, rows_, creator_.ParamNames.size(), Batches,
                                               OuterTransaction);
  return true;
}

void TBulkExecutor::Write(int /*rowIndex*/, int record) { pipeline_->EndRow(record); }

void TBulkExecutor::Flush() { pipeline_->Flush(); }

void TBulkExecutor::Finish() {
  pipeline_->Finish();
  rows_.Finish();
}

TStoredRows TBulkExecutor::Stored() const { return pipeline_ ? pipeline_->Stored() : rows_.Stored(); }

}  // namespace quarrow
