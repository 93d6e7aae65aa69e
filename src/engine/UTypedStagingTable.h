#pragma once
// Update and Upsert batches staged in a table typed like the destination's columns: values are
// converted on the client as the direct path converts them (UDirectValues), bulk-copied in, and
// applied by one join with the target that needs no conversion on the server. A batch holding a
// value only the server can convert goes through the staging table of values as read.
#include <string>
#include <vector>

#include "base/ULog.h"
#include "db/DataProvider.h"
#include "engine/UBatchTarget.h"
#include "engine/UStageApply.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TDirectTable;
class TStagingTable;
class TUniConnection;

class TTypedStagingTable : public TBatchTarget {
 public:
  // `direct` settles the columns and converts the values (defined and probed already); batches
  // it cannot convert go through `stage`.
  TTypedStagingTable(TSqlCreator& creator, const TDirectTable& direct, const TStagingTable& stage)
      : creator_(creator), direct_(direct), stage_(stage) {}

  // The run's logger; the global one when none is given.
  TLogger* Log = nullptr;

  // Settles the table and its statements. `keepReadOrder`: Upsert inserts a batch's new rows in
  // the order they were read.
  void Define(bool keepReadOrder);

  void CreateOn(TUniConnection& connection) const override;
  void DropFrom(TUniConnection& connection) const override;
  void NoteKey(TStagedBatch& batch, const TStagedRow& row) const override;
  bool Fill(TUniConnection& connection, TStagedBatch& batch) const override;
  void Apply(TUniConnection& connection, const TStagedBatch& batch) const override;

 private:
  TLogger& RunLog() const { return Log != nullptr ? *Log : TLog::Global(); }

  TSqlCreator& creator_;
  const TDirectTable& direct_;
  const TStagingTable& stage_;
  const std::string name_ = "#quarrow_typed_stage";
  std::vector<ProviderBulkCopy::Column> hosts_;  // the row number, then one per field
  std::string createSql_;
  std::string indexSql_;  // on the staged key, unless its type cannot be indexed
  std::string repeatedKeySql_;
  TStageApplySql apply_;
};

}  // namespace quarrow
