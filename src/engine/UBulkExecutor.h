#pragma once
// Loads rows in batches: each batch goes by bulk copy into a staging table (TStagingTable), then
// one statement applies it with the same value expressions the row statement uses, so values are
// converted on the server exactly as on the row path. TBatchPipeline carries the batches; a
// batch the server refuses is written again row by row, and its failing rows, and only they, are
// reported.
#include <memory>
#include <string>
#include <string_view>

#include "engine/UBatchPipeline.h"
#include "engine/UDirectTable.h"
#include "engine/UDBWriteExecutor.h"
#include "engine/UOneByOneExecutor.h"
#include "engine/UStagingTable.h"
#include "engine/UTypedStagingTable.h"
#include "engine/UValueBinder.h"

namespace quarrow {

class TUniConnection;

class TBulkExecutor : public TDBWriteExecutor {
 public:
  TBulkExecutor(TSqlCreator& creator, TUniConnection& connection, int batchRows);
  ~TBulkExecutor() override;

  // How batches are cut and sent (BatchRows comes from the constructor).
  TBatchPipelineOptions Batches;
  // Inserts a batch's rows in the order they were read; needed only where the target numbers the
  // rows it stores. Otherwise the staged rows go in as the server reads them, unsorted.
  bool KeepReadOrder = true;
  // Append and Replace batches go straight into the destination, Update and Upsert batches
  // through a staging table typed like it, when the probe shows that values bulk-copied in their
  // own types store what the row statement stores; otherwise through the staging table of values
  // as read.
  bool DirectCopy = false;
  // The rows carry the destination's identity values (IDENTITY_INSERT is on for the load).
  bool KeepIdentity = false;
  // Whether batches are bulk-copied in the destination's types (after Prepare).
  bool Direct() const { return directActive_; }

  // Creates the staging table and the statement that applies a batch, and checks that a row
  // copied into the staging table reads back unchanged (Unicode text, empty and NULL values,
  // bytes). False when it does not: the writer then writes one statement per row. For Append and
  // Replace, then probes the direct path (see TDirectTable) and takes it when it stores alike.
  bool Prepare() override;
  void SetValue(int column, std::string_view text) override {
    // The value as read goes into the batch too (for the bad-row file), its buffer kept from
    // batch to batch; unless it is bound as read, so that a large blob is held once.
    TStagedRow& row = pipeline_->CurrentRow();
    const size_t c = static_cast<size_t>(column);
    row.sourceNull[c] = false;
    binder_.Bind(c, text, row.values[c]);
    const TParamValue& bound = row.values[c];
    row.sourceBound[c] = bound.kind == TParamValue::Kind::Bytes && std::string_view(bound.text) == text;
    if (row.sourceBound[c]) {
      row.sourceText[c].clear();
    } else {
      row.sourceText[c].assign(text);
    }
  }
  void SetNull(int column) override {
    TStagedRow& row = pipeline_->CurrentRow();
    const size_t c = static_cast<size_t>(column);
    row.sourceNull[c] = true;
    TValueBinder::BindNull(row.values[c]);
  }
  // Keeps the row; sends the batch when it is full.
  void Write(int rowIndex, int record) override;
  // Sends the rows kept so far and waits until the server has them.
  void Flush() override;
  // Sends the last batch and drops the staging table.
  void Finish() override;
  // What the target holds for certain (applied batches and committed rows written one by one).
  TStoredRows Stored() const override;

 private:
  // Settles and probes the direct path; logs which path the batches take and why.
  bool ChooseDirect();
  bool IsSetBased() const;
  // Logs which way the batches go, to the run's log and the item's.
  void SayPath(const std::string& text) const;
  TSqlCreator& creator_;
  TUniConnection& connection_;
  TValueBinder binder_;
  TStagingTable stage_;
  TDirectTable direct_;
  TTypedStagingTable typed_;
  bool directActive_ = false;
  TOneByOneExecutor rows_;  // writes refused batches row by row
  std::unique_ptr<TBatchPipeline> pipeline_;  // last: its sending threads use the members above
};

}  // namespace quarrow
