#pragma once
// The staging table of a bulk load and every statement about it: its columns and DDL, the probe
// that shows staged values read back unchanged, copying a batch in, the key checks of Update and
// Upsert, and the statement that applies a staged batch to the target with the same value
// expressions as the row statement (so the server converts values exactly as on the row path).
#include <cstdint>
#include <string>
#include <vector>

#include "base/ULog.h"
#include "db/DataProvider.h"
#include "engine/UBatchTarget.h"
#include "engine/UStageApply.h"
#include "engine/UStagedBatch.h"
#include "engine/USqlCreator.h"
#include "engine/UValueBinder.h"

namespace quarrow {

class TUniConnection;

class TStagingTable : public TBatchTarget {
 public:
  explicit TStagingTable(TSqlCreator& creator) : creator_(creator) {}

  // The run's logger; the global one when none is given.
  TLogger* Log = nullptr;

  // Settles the columns and the statements for the creator's destination. Whole-number columns
  // are staged as bigint, everything else as text or bytes with a marker character in front.
  // `keepReadOrder`: a batch's rows go into the target in the order they were read.
  void Define(const TValueBinder& binder, bool keepReadOrder);
  // Creates the (temporary) staging table on `connection`, replacing one left there.
  void CreateOn(TUniConnection& connection) const override;
  void DropFrom(TUniConnection& connection) const override;
  // Whether a row copied into the staging table reads back unchanged (Unicode text, empty and
  // NULL values, bytes); a probe chosen as a deadlock victim is sent again.
  bool KeepsValues(TUniConnection& connection);
  // Notes the key of `row`, just added to `batch`, marking a batch that must go row by row.
  void NoteKey(TStagedBatch& batch, const TStagedRow& row) const override;
  // Copies the batch into the staging table on `connection` (emptied first). False, with
  // batch.refusal, when the batch must go row by row after all; raises what the server refused.
  bool Fill(TUniConnection& connection, TStagedBatch& batch) const override;
  // Applies the staged batch to the target; raises what the server refused, and EItemAbort when
  // the server stored other than the batch's rows.
  void Apply(TUniConnection& connection, const TStagedBatch& batch) const override;

 private:
  TLogger& RunLog() const { return Log != nullptr ? *Log : TLog::Global(); }
  bool ProbeOnce(TUniConnection& connection, std::string& refusal, int& refusalNumber);
  // The value expressions of the fields over the staged columns, for the apply statements.
  std::vector<std::string> StagedValues() const;

  TSqlCreator& creator_;
  const std::string name_ = "#quarrow_stage";
  std::vector<ProviderBulkCopy::Column> columns_;  // the row number, then one per field
  size_t fields_ = 0;
  std::string createSql_;
  std::string indexSql_;          // Update, Upsert: the index on the staged keys
  TStageApplySql apply_;
  std::string fillKeySql_;        // Update, Upsert: converts the staged keys
  std::string repeatedKeySql_;    // Update, Upsert: counts keys the batch holds twice
  bool setBased_ = false;         // Update or Upsert
  size_t keyIndex_ = 0;
  bool hasKeyColumn_ = false;     // the staging table has a column [k] for the converted key
  std::string keyColumn_;         // the staged column batches are matched on
  int64_t keyMin_ = 0;            // whole-number keys matched on their staged column: the range
  int64_t keyMax_ = 0;            // of the key column's type
};

}  // namespace quarrow
