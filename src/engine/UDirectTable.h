#pragma once
// Append and Replace batches bulk-copied straight into the destination, each column in its own
// type, so the server writes every row once. Values are converted on the client
// (UDirectValues); a batch holding a value only the server can convert goes through the staging
// table as before. Before any row, a probe loads the same values both ways into a temporary
// table of the destination's column types and compares what is stored: any difference, and the
// run keeps to the staging path.
#include <string>
#include <vector>

#include "db/DataProvider.h"
#include "engine/UBatchTarget.h"
#include "engine/UDirectValues.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TStagingTable;
class TUniConnection;

class TDirectTable : public TBatchTarget {
 public:
  // Batches the direct path cannot send go through `stage`.
  TDirectTable(TSqlCreator& creator, const TStagingTable& stage) : creator_(creator), stage_(stage) {}

  // Settles the columns from the destination's catalogue. False, with `why`, when a field's
  // column is of a type bulk copy does not load directly or takes values of another kind than the
  // field binds, or, with `wholeTable` (rows copied into the destination itself), when a
  // destination column is not among the fields.
  bool Define(TUniConnection& connection, std::string& why, bool wholeTable = true);
  // Whether the probe values land alike by bulk copy and by the row statement; false with `why`.
  bool StoresAsRowPath(TUniConnection& connection, std::string& why) const;
  // The bulk-load hint. db-lib's bcp_options sends one hint, and only its name (of "TABLOCK,
  // KEEP_NULLS" the server gets "TABLOCK"; of "ORDER(id)" a bare ORDER, which it refuses), so one
  // is chosen: KEEP_NULLS where a loaded column has a default (without it a NULL would take the
  // default, where the row statement stores NULL); otherwise TABLOCK when the destination is
  // empty, so the server may lock and log the load minimally.
  void SetTableLock(bool tableLock);
  void SetKeepIdentity(bool keep) { options_.keepIdentity = keep; }
  const std::string& Hints() const { return options_.hints; }

  // The fields' columns, in field order.
  const std::vector<TDirectColumn>& Columns() const { return columns_; }
  // Field `field`'s column type as a staging or probe table declares it: texts in the
  // destination column's collation, so that keys compare and code pages convert there as in the
  // destination.
  std::string StagedType(size_t field) const;
  // Converts the batch's values for bulk copy (on the sending thread). False when a value must
  // be converted by the server: the batch goes through the staging table (batch.viaStaging).
  bool Convert(TStagedBatch& batch) const;

  void CreateOn(TUniConnection& connection) const override;
  void DropFrom(TUniConnection& connection) const override;
  void NoteKey(TStagedBatch& batch, const TStagedRow& row) const override;
  // Converts the batch's values for bulk copy (on the sending thread); a value the server must
  // convert sends the batch through the staging table.
  bool Fill(TUniConnection& connection, TStagedBatch& batch) const override;
  void Apply(TUniConnection& connection, const TStagedBatch& batch) const override;

 private:
  TSqlCreator& creator_;
  const TStagingTable& stage_;
  std::vector<TDirectColumn> columns_;            // per field
  std::vector<size_t> fieldOf_;                   // per destination column, in the table's order
  std::vector<ProviderBulkCopy::Column> hosts_;   // per destination column
  std::vector<std::string> typeTexts_;            // per field: its column's type as DDL writes it
  std::vector<std::string> collations_;           // per field: its column's collation, if any
  bool defaults_ = false;  // a destination column has a default
  ProviderBulkCopy::Options options_{"KEEP_NULLS", false};
};

}  // namespace quarrow
