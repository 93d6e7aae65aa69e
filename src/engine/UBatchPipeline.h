#pragma once
// Carries the batches of a bulk load to the target: cuts the rows read into batches, stages and
// applies each through the staging table, and writes a refused batch again row by row, reporting
// its failing rows (and only they).
//
// With Overlap, a full batch is sent on a thread of its own while the next one is read and
// converted. From the second batch on, batches take turns between two connections (channels),
// each with its own staging table: one batch is copied into its staging table while the batch
// before it is applied on the other connection. Batches are applied strictly in order, one at a
// time, each only once the one before it is settled, so rows land as one connection would store
// them; at most three batches are held. A connection is used by one thread at a time. Refused
// batches are written again, and their failed rows reported, on the caller's thread through the
// row path's connection, in batch order.
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/UDataWriter.h"
#include "engine/UOneByOneExecutor.h"
#include "engine/UStagedBatch.h"
#include "engine/UBatchTarget.h"

namespace quarrow {

class TUniConnection;

struct TBatchPipelineOptions {
  // Rows are kept until a batch holds this many rows or BatchBytesLimit bytes (its values as bound
  // and as read). At most three batches are held (one filling, two on their way), and a row slot
  // keeps its buffers for the next batch: the limit bounds the memory of wide and long rows.
  int BatchRows = 10000;
  size_t BatchBytesLimit = 16u << 20;
  // Sends a full batch while the next one is filled.
  bool Overlap = true;
  // Statements that give a second connection the session settings of the first (date order,
  // IDENTITY_INSERT); without them no second connection is used.
  std::optional<std::vector<std::string>> SecondConnectionSetup;
  // Answers whether to go on; on false the rest of the batch is dropped and counted here.
  std::function<bool(const TDeferredRowError&)> OnRowError;
  std::function<void(int)> OnRowsDropped;
};

class TBatchPipeline {
 public:
  // Batches are staged through `stage` (created on `connection` already) and refused ones written
  // row by row through `rows`, on `connection`. Under `outerTransaction` (the writer's one
  // transaction over the whole load) everything runs on `connection`, one batch after the other.
  // What the batches take and meet is logged to `log`, the run's logger.
  TBatchPipeline(const TBatchTarget& stage, TUniConnection& connection, TOneByOneExecutor& rows, size_t columns,
                 TBatchPipelineOptions options, bool outerTransaction, TLogger& log);
  ~TBatchPipeline();
  TBatchPipeline(const TBatchPipeline&) = delete;
  TBatchPipeline& operator=(const TBatchPipeline&) = delete;

  // The slot of the row being read: its values are bound in place.
  TStagedRow& CurrentRow() {
    if (filling_.rows.size() <= filling_.count) AddSlot();
    return filling_.rows[filling_.count];
  }
  // The current row, of record `record`, is complete; sends the batch once it is full.
  void EndRow(int record);
  // Sends the rows kept so far and waits until the server has them.
  void Flush();
  // Sends the last batch and drops the staging tables.
  void Finish();
  // What the target holds for certain (applied batches and committed rows written one by one).
  TStoredRows Stored() const;

 private:
  // A connection batches are staged and applied on, with its own staging table.
  struct Channel {
    TUniConnection* connection = nullptr;
    std::unique_ptr<TUniConnection> owned;  // the second channel's own connection
    TStagedBatch batch;                     // staged or being applied; empty when the channel is free
    std::shared_future<bool> staged;        // Stage(channel) on a sending thread
    std::future<bool> applied;              // then Apply(channel), once the batch before is settled
    std::promise<bool> settle;              // set once settled: whether the batch after may go on
    std::shared_future<bool> settled;
    bool lost = false;                      // the connection broke; it is closed
  };
  void AddSlot();
  // Waits until no sending thread stages on any channel.
  void WaitForStaging();
  // The one place a batch is sent: stages the filled batch on a free channel (settling the
  // oldest batch in flight when none is free) and starts applying it after the batch before it.
  void Dispatch();
  // Waits for the oldest batch in flight; a refused one is written row by row.
  void SettleOldest();
  void SettleAll();
  // Runs `work` on a thread of its own when Overlap allows, else here.
  std::future<bool> Start(std::function<bool()> work);
  // Bulk-copies the channel's batch into its staging table; false (with batch.refusal) when the
  // server refused it. Runs on a sending thread: it touches only the channel and the statements.
  bool Stage(Channel& channel);
  // After an error on the channel: true when its connection no longer answers (then it is
  // closed). Runs on the channel's sending thread.
  bool NoteIfLost(Channel& channel, const std::exception& error);
  // Applies the staged batch to the target; false (with batch.refusal) when the server refused it.
  bool Apply(Channel& channel);
  // Stages and applies the channel's batch again while the server chose it as a deadlock victim;
  // true once it is applied. Runs on the channel's sending thread.
  bool RetryDeadlockVictim(Channel& channel, bool staged);
  // Opens the second channel once a load turns out to need more than one batch; stays with one
  // channel when the server takes no second login.
  void OpenSecondChannel();
  // Returns false when the error limit was reached: the caller drops the rows read since.
  bool WriteRowByRow(TStagedBatch& batch);
  // Rows counted by the record loop that will never be written.
  void Drop(TStagedBatch& batch);
  // The connection broke with the batch not stored.
  static EItemAbort ConnectionLost(const TStagedBatch& batch, const std::string& why);
  // The connection broke while the batch was applied: whether the target kept it is unknown.
  static EItemAbort ConnectionLostApplying(const TStagedBatch& batch, const std::string& why);

  const TBatchTarget& stage_;
  TUniConnection& connection_;
  TOneByOneExecutor& rows_;
  const size_t columns_;
  const TBatchPipelineOptions options_;
  const bool outerTransaction_;
  TLogger& log_;
  TStagedBatch filling_;
  Channel channels_[2];
  int channelCount_ = 1;
  bool secondChannelTried_ = false;
  std::vector<int> inflight_;      // channels with a batch being staged or applied, oldest first
  std::shared_future<bool> goOn_;  // ready: for a batch with none in flight before it
  bool dropping_ = false;  // the error limit was reached or the item failed: rows are dropped
                           // until the next Flush ends
  int64_t appliedRows_ = 0;  // rows of batches applied whole
  int lastAppliedRecord_ = 0;
  int uncertainTo_ = 0;  // see TStoredRows
};

}  // namespace quarrow
