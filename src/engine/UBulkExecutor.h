#pragma once
// Loads rows in batches: each batch goes by bulk copy into a staging table, then one
// INSERT ... SELECT applies the same value expressions the row statement uses, so values are
// converted on the server exactly as on the row path. A batch the server refuses is written
// again row by row; its failing rows, and only they, are reported.
//
// With Overlap, a full batch is sent on a thread of its own while the next one is read and
// converted. From the second batch on, batches take turns between two connections (channels),
// each with its own staging table: one batch is copied into its staging table while the batch
// before it is applied on the other connection. Batches are applied strictly in order, one at a
// time, each only once the one before it is settled, so rows land as one connection would store
// them; at most three batches are held. A connection is used by one thread at a time. Refused
// batches are written again, and their failed rows reported, on the caller's thread through the
// row path's connection, in batch order.
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/DataProvider.h"
#include "engine/UDataWriter.h"
#include "engine/UOneByOneExecutor.h"

namespace quarrow {

class TUniConnection;

class TBulkExecutor : public TObject {
 public:
  // `rows` converts values and writes refused batches row by row.
  TBulkExecutor(TSqlCreator& creator, TUniConnection& connection, TOneByOneExecutor& rows, int batchRows);
  ~TBulkExecutor() override;

  // Rows are kept until a batch holds BatchRows rows or this many bytes.
  size_t BatchBytesLimit = 32u << 20;
  // Sends a full batch while the next one is filled.
  bool Overlap = true;
  // Statements that give a second connection the session settings of the first (date order,
  // IDENTITY_INSERT); without them no second connection is used.
  std::optional<std::vector<std::string>> SecondConnectionSetup;
  // Inserts a batch's rows in the order they were read; needed only where the target numbers the
  // rows it stores. Otherwise the staged rows go in as the server reads them, unsorted.
  bool KeepReadOrder = true;
  // The writer holds one transaction over the whole load on its connection (an all-or-nothing
  // Replace): everything runs on that connection, a refused batch is written again row by row
  // only while that transaction is still open, and a deadlock victim ends the item.
  bool OuterTransaction = false;
  // Answers whether to go on; on false the rest of the batch is dropped and counted here.
  std::function<bool(const TDeferredRowError&)> OnRowError;
  std::function<void(int)> OnRowsDropped;

  // Creates the staging table and the statement that applies a batch, and checks that a row
  // copied into the staging table reads back unchanged (Unicode text, empty and NULL values,
  // bytes). False when it does not: the caller then writes one statement per row.
  bool Prepare();
  void SetValue(int column, std::string_view text);
  void SetNull(int column);
  // Keeps the row of record `record`; sends the batch when it is full.
  void Write(int record);
  // Sends the rows kept so far and waits until the server has them.
  void Flush();
  // Sends the last batch and drops the staging table.
  void Finish();
  // What the target holds for certain (applied batches and committed rows written one by one).
  TStoredRows Stored() const;

 private:
  struct Row {
    int record = 0;
    std::vector<TParamValue> values;
    // The values as read, for the bad-row file; a NULL keeps its text buffer for the next row.
    std::vector<std::string> sourceText;
    std::vector<bool> sourceNull;
  };
  struct Batch {
    std::vector<Row> rows;  // reused from batch to batch; the first `count` are this batch's
    size_t count = 0;
    size_t bytes = 0;
    // Keys of the batch: a key twice in one batch needs the rows applied in order, one by one.
    std::unordered_set<int64_t> wholeKeys;
    std::unordered_set<std::string> textKeys;
    bool nullKey = false;
    bool repeatedKey = false;  // or a whole-number key out of its column's range: row by row
    std::string refusal;  // why the server refused the batch, set by Stage or Apply
    int refusalNumber = 0;  // the server's error number of the refusal, when it came from the server
    void Refuse(const std::exception& error);
    // Applying it failed on its way: it may be stored when the connection broke meanwhile.
    bool applyFailed = false;
    int LastRecord() const { return count > 0 ? rows[count - 1].record : 0; }
    void Clear();
  };
  // A connection batches are staged and applied on, with its own staging table.
  struct Channel {
    TUniConnection* connection = nullptr;
    std::unique_ptr<TUniConnection> owned;  // the second channel's own connection
    Batch batch;                            // staged or being applied; empty when the channel is free
    std::shared_future<bool> staged;        // Stage(channel) on a sending thread
    std::future<bool> applied;              // then Apply(channel), once the batch before is settled
    std::promise<bool> settle;              // set once settled: whether the batch after may go on
    std::shared_future<bool> settled;
    std::string marked;                     // a value with its marker, on that thread
    bool lost = false;                      // the connection broke; it is closed
  };
  // Waits until no sending thread stages on any channel.
  void WaitForStaging();
  // The batch's slot for the row being read.
  Row& CurrentRow();
  // Stages the filled batch on a free channel (settling the oldest batch in flight when none is
  // free) and starts applying it after the batch before it.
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
  // Opens the second channel once a load turns out to need more than one batch; stays with one
  // channel when the server takes no second login.
  void OpenSecondChannel();
  void CreateStage(TUniConnection& connection);
  // `refusal`: why the probe could not be sent, when that was the reason for false.
  bool StagingKeepsValues(std::string& refusal, int& refusalNumber);
  // Sends `value` with its marker into staged column `column` (1-based, after the row number).
  void StageValue(ProviderBulkCopy& copy, std::string& marked, int column, std::string_view value) const;
  // Returns false when the error limit was reached: the caller drops the rows read since.
  bool WriteRowByRow(Batch& batch);
  // Rows counted by the record loop that will never be written.
  void Drop(Batch& batch);
  static void Execute(TUniConnection& connection, const std::string& sql);
  // The connection broke with the batch not stored.
  static EItemAbort ConnectionLost(const Batch& batch, const std::string& why);
  // The connection broke while the batch was applied: whether the target kept it is unknown.
  static EItemAbort ConnectionLostApplying(const Batch& batch, const std::string& why);
  // Stages and applies the channel's batch again while the server chose it as a deadlock victim;
  // true once it is applied. Runs on the channel's sending thread.
  bool RetryDeadlockVictim(Channel& channel, bool staged);

  TSqlCreator& creator_;
  TUniConnection& connection_;
  TOneByOneExecutor& rows_;
  const int batchRows_;
  std::string stage_;
  std::string createStageSql_;
  std::string stageIndexSql_;     // Update, Upsert: the index on the staged keys
  std::string applySql_;
  std::string insertMissingSql_;  // Upsert: the second statement
  std::string fillKeySql_;        // Update, Upsert: converts the staged keys
  std::string repeatedKeySql_;    // Update, Upsert: counts keys the batch holds twice
  bool setBased_ = false;          // Update or Upsert
  size_t keyIndex_ = 0;
  bool hasKeyColumn_ = false;      // the staging table has a column [k] for the converted key
  std::string keyColumn_;          // the staged column batches are matched on
  int64_t keyMin_ = 0;             // whole-number keys matched on their staged column: the range
  int64_t keyMax_ = 0;             // of the key column's type
  std::vector<ProviderBulkCopy::Column> stageColumns_;
  Batch filling_;
  Channel channels_[2];
  int channelCount_ = 1;
  bool secondChannelTried_ = false;
  std::vector<int> inflight_;       // channels with a batch being staged or applied, oldest first
  std::shared_future<bool> goOn_;   // ready: for a batch with none in flight before it
  bool dropping_ = false;   // the error limit was reached or the item failed: rows are dropped
                            // until the next Flush ends
  size_t columns_ = 0;
  std::string marked_;  // the caller's thread
  int64_t appliedRows_ = 0;     // rows of batches applied whole
  int lastAppliedRecord_ = 0;
  int uncertainTo_ = 0;         // see TStoredRows
};

}  // namespace quarrow
