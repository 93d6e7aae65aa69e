#pragma once
// Where the batch pipeline sends a batch: through a staging table (copied in, then applied by one
// statement) or straight into the destination by bulk copy. Fill runs on a sending thread and may
// overlap the Apply of the batch before; Apply runs strictly in batch order.
#include <string>

#include "engine/UStagedBatch.h"

namespace quarrow {

class TUniConnection;

class TBatchTarget {
 public:
  virtual ~TBatchTarget() = default;
  // Makes what batches need on a connection (a staging table) and removes it again.
  virtual void CreateOn(TUniConnection& connection) const = 0;
  virtual void DropFrom(TUniConnection& connection) const = 0;
  // Notes the key of `row`, just added to `batch`, marking a batch that must go row by row.
  virtual void NoteKey(TStagedBatch& batch, const TStagedRow& row) const = 0;
  // Readies the batch on `connection`. False, with batch.refusal, when the batch must go row by
  // row after all; raises what the server refused.
  virtual bool Fill(TUniConnection& connection, TStagedBatch& batch) const = 0;
  // Stores the batch in the destination; raises what the server refused, and EItemAbort when the
  // server stored other than the batch's rows.
  virtual void Apply(TUniConnection& connection, const TStagedBatch& batch) const = 0;
};

}  // namespace quarrow
