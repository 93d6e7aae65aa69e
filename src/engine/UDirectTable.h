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

  // Settles the columns from the destination's catalogue. False, with `why`, when a destination
  // column is of a type bulk copy does not load directly, is not among the fields, or takes
  // values of another kind than the field binds.
  bool Define(TUniConnection& connection, std::string& why);
  // Whether the probe values land alike by bulk copy and by the row statement; false with `why`.
  bool StoresAsRowPath(TUniConnection& connection, std::string& why) const;
  // Bulk-load hints: TABLOCK (the destination is empty, so the server may log and lock the load
  // minimally); KEEP_NULLS always (a NULL stays NULL, as the row statement stores it); and, for a
  // batch whose rows are in the order of the destination's clustered key, ORDER(key), so the
  // server need not sort them (see InKeyOrder).
  void SetTableLock(bool tableLock);
  void SetKeepIdentity(bool keep);
  const std::string& Hints() const { return options_.hints; }
  // "ORDER([a] ASC, ...)" when batches in key order say so; empty when none ever does.
  const std::string& OrderHint() const { return orderHint_; }

  void CreateOn(TUniConnection& connection) const override;
  void DropFrom(TUniConnection& connection) const override;
  void NoteKey(TStagedBatch& batch, const TStagedRow& row) const override;
  // Converts the batch's values for bulk copy (on the sending thread); a value the server must
  // convert sends the batch through the staging table.
  bool Fill(TUniConnection& connection, TStagedBatch& batch, std::string& marked) const override;
  void Apply(TUniConnection& connection, const TStagedBatch& batch) const override;

 private:
  // Reads the destination's clustered key; ORDER hints are sent only where every key column's
  // values are compared on the client as the server orders them.
  void DefineOrderKey(TUniConnection& connection);
  // Whether the batch's rows, as converted, come in the clustered key's order (strictly, for a
  // unique key): checked, never assumed from how the source was read. The server refuses a batch
  // that breaks the order it was told, so an order taken on trust could only cost a retry.
  bool InKeyOrder(const TStagedBatch& batch) const;
  void SettleHints();

  TSqlCreator& creator_;
  const TStagingTable& stage_;
  std::vector<TDirectColumn> columns_;            // per field
  std::vector<size_t> fieldOf_;                   // per destination column, in the table's order
  std::vector<ProviderBulkCopy::Column> hosts_;   // per destination column
  std::vector<std::string> typeTexts_;            // per field: its column's type as DDL writes it
  struct TKeyColumn {
    size_t field = 0;
    bool descending = false;
  };
  std::vector<TKeyColumn> orderKey_;  // empty: no ORDER hint
  bool orderKeyUnique_ = false;
  std::string orderHint_;
  bool tableLock_ = false;
  ProviderBulkCopy::Options options_{"KEEP_NULLS", false};
  ProviderBulkCopy::Options orderedOptions_{"KEEP_NULLS", false};  // for batches in key order
};

}  // namespace quarrow
