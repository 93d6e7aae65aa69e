#include "engine/UBatchPipeline.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/ULog.h"
#include "db/DatabaseError.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"

namespace quarrow {

namespace {

// Whether the connection still answers: after an error, tells a refused statement from a lost
// connection.
bool Answers(TUniConnection& connection) {
  try {
    TUniQuery query(&connection);
    query.SQL = "select 1";
    query.Open();
    return !query.Eof();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

EItemAbort TBatchPipeline::ConnectionLost(const TStagedBatch& batch, const std::string& why) {
  return EItemAbort("The connection to the target failed; the last " + std::to_string(batch.count) +
                    " rows are not stored: " + why);
}

EItemAbort TBatchPipeline::ConnectionLostApplying(const TStagedBatch& batch, const std::string& why) {
  return EItemAbort("The connection to the target failed while " + std::to_string(batch.count) +
                    " rows were being stored; whether the target kept them is unknown: " + why);
}

TBatchPipeline::TBatchPipeline(const TBatchTarget& stage, TUniConnection& connection, TOneByOneExecutor& rows,
                               size_t columns, TBatchPipelineOptions options, bool outerTransaction, TLogger& log)
    : stage_(stage), connection_(connection), rows_(rows), columns_(columns), options_(std::move(options)),
      outerTransaction_(outerTransaction), log_(log) {
  channels_[0].connection = &connection_;
  std::promise<bool> ready;
  ready.set_value(true);
  goOn_ = ready.get_future().share();
}

TBatchPipeline::~TBatchPipeline() {
  // Batches still in flight (the item failed elsewhere) use the connections and the channels; in
  // order, so that a batch waiting for the one before it is let go.
  for (int index : inflight_) {
    Channel& channel = channels_[index];
    try {
      if (!channel.applied.get()) channel.settle.set_value(false);
    } catch (...) {
      // already told the batch after it not to go on
    }
  }
  WaitForStaging();
}

TStoredRows TBatchPipeline::Stored() const {
  // Batches are applied, and refused ones written row by row, strictly in read order.
  const TStoredRows rows = rows_.Stored();
  TStoredRows stored;
  stored.Rows = appliedRows_ + rows.Rows;
  stored.LastRecord = std::max(lastAppliedRecord_, rows.LastRecord);
  stored.UncertainTo = std::max(uncertainTo_, rows.UncertainTo);
  return stored;
}

void TBatchPipeline::AddSlot() {
  TStagedRow& row = filling_.rows.emplace_back();
  row.values.resize(columns_);
  row.sourceText.resize(columns_);
  row.sourceNull.resize(columns_);
  row.sourceBound.resize(columns_);
}

void TBatchPipeline::EndRow(int record) {
  TStagedBatch& batch = filling_;
  TStagedRow& row = batch.rows[batch.count++];
  row.record = record;
  // What the row's slot holds: each value as bound, as read (for the bad-row file) and as bulk copy
  // sends it, so that wide rows cut a batch as early as long ones.
  constexpr size_t kPerValue = sizeof(TParamValue) + sizeof(std::string) + sizeof(TDirectValue);
  for (size_t c = 0; c < row.values.size(); ++c) {
    batch.bytes += kPerValue + row.values[c].text.size() + (row.sourceNull[c] ? 0 : row.sourceText[c].size());
  }
  stage_.NoteKey(batch, row);
  const size_t batchRows = static_cast<size_t>(std::max(options_.BatchRows, 1));
  if (batch.count >= batchRows || batch.bytes >= options_.BatchBytesLimit) Dispatch();
}

void TBatchPipeline::Flush() {
  Dispatch();
  SettleAll();
  dropping_ = false;
}

void TBatchPipeline::Drop(TStagedBatch& batch) {
  if (batch.count > 0 && options_.OnRowsDropped) options_.OnRowsDropped(static_cast<int>(batch.count));
  batch.Clear();
}

void TBatchPipeline::Dispatch() {
  if (filling_.count == 0) return;
  if (dropping_) {
    Drop(filling_);
    return;
  }
  if (filling_.repeatedKey) {
    SettleAll();  // the batches before it first
    if (filling_.count == 0) return;  // dropped: the error limit was reached
    try {
      if (!WriteRowByRow(filling_)) dropping_ = true;
    } catch (...) {
      dropping_ = true;  // the item failed: its rows are not written again
      throw;
    }
    filling_.Clear();
    return;
  }
  if (!secondChannelTried_ && !inflight_.empty()) OpenSecondChannel();
  // Two channels: the channel of the batch before the one in flight is freed once that batch is
  // settled (which may find the second connection lost).
  if (channelCount_ == 2 && inflight_.size() == 2) SettleOldest();
  // One channel: its batch is done with before the next one is staged there.
  if (channelCount_ == 1) SettleAll();
  if (filling_.count == 0) return;  // dropped: the error limit was reached
  const int index = inflight_.empty() ? 0 : 1 - inflight_.front();
  Channel& channel = channels_[index];
  // Free once its last staging is over (it may not be when an error ended the item meanwhile).
  if (channel.staged.valid()) channel.staged.wait();
  std::swap(filling_, channel.batch);
  filling_.Clear();
  channel.staged = Start([this, &channel] { return Stage(channel); }).share();
  // Applied once the batch before it is settled (written row by row if refused), and only if
  // that did not end the item's rows.
  std::shared_future<bool> previous = inflight_.empty() ? goOn_ : channels_[inflight_.back()].settled;
  channel.settle = std::promise<bool>();
  channel.settled = channel.settle.get_future().share();
  inflight_.push_back(index);
  channel.applied = Start([this, &channel, staged = channel.staged, previous] {
    const bool stagedWell = staged.get();
    // Only once the batch before is settled: a refused one is written row by row on the first
    // connection, which this channel's retries may use too.
    if (!previous.get()) return false;
    try {
      if (!(stagedWell && Apply(channel)) && !RetryDeadlockVictim(channel, stagedWell)) return false;
    } catch (...) {
      channel.settle.set_value(false);
      throw;
    }
    channel.settle.set_value(true);
    return true;
  });
}

std::future<bool> TBatchPipeline::Start(std::function<bool()> work) {
  if (options_.Overlap) {
    try {
      return std::async(std::launch::async, std::move(work));
    } catch (const std::system_error& error) {
      // No thread to be had: the work is done here.
      log_.Debug(std::string("TBulkExecutor: sending in line: ") + error.what());
    }
  }
  std::promise<bool> done;
  try {
    done.set_value(work());
  } catch (...) {
    done.set_exception(std::current_exception());
  }
  return done.get_future();
}

void TBatchPipeline::SettleAll() {
  while (!inflight_.empty()) SettleOldest();
}

void TBatchPipeline::SettleOldest() {
  if (inflight_.empty()) return;
  Channel& channel = channels_[inflight_.front()];
  inflight_.erase(inflight_.begin());
  bool applied;
  try {
    applied = channel.applied.get();
  } catch (...) {
    // What ended the item on the sending thread (the batch after it was told to stop): no more
    // rows are written.
    dropping_ = true;
    if (channel.batch.applyFailed) uncertainTo_ = std::max(uncertainTo_, channel.batch.LastRecord());
    throw;
  }
  if (applied) {
    appliedRows_ += static_cast<int64_t>(channel.batch.count);
    lastAppliedRecord_ = channel.batch.LastRecord();
    channel.batch.Clear();
    return;
  }
  bool goOn = false;
  if (dropping_) {
    // An earlier batch reached the error limit or ended the item: this one was never applied.
    if (channel.staged.valid()) channel.staged.wait();
    Drop(channel.batch);
  } else {
    log_.Debug("TBulkExecutor: the batch was refused, writing it row by row: " + channel.batch.refusal);
    // The row path writes on the first connection: a batch still being staged there is let finish.
    WaitForStaging();
    if (channelCount_ == 2 && channels_[1].lost) {
      log_.Debug("TBulkExecutor: the second connection is lost; batches go over one connection");
      channelCount_ = 1;
    }
    try {
      goOn = WriteRowByRow(channel.batch);
    } catch (...) {
      dropping_ = true;
      channel.settle.set_value(false);
      throw;
    }
    if (!goOn) {
      // The rows read after the failing one, in the next batches too, are not written, as one
      // statement per row would never have read them.
      dropping_ = true;
      Drop(filling_);
    }
  }
  channel.settle.set_value(goOn);
  channel.batch.Clear();
}

bool TBatchPipeline::NoteIfLost(Channel& channel, const std::exception& error) {
  // The first connection's losses show when the row path next uses it.
  if (channel.connection == &connection_) return false;
  // The server's errors say whether the connection went with them; anything else is asked.
  const auto* database = dynamic_cast<const EDatabaseError*>(&error);
  if (database != nullptr ? !database->ConnectionLost() : Answers(*channel.connection)) return false;
  // Closed here, on the thread that used it last, and not used again.
  channel.lost = true;
  channel.connection->Close();
  return true;
}

bool TBatchPipeline::Stage(Channel& channel) {
  try {
    return stage_.Fill(*channel.connection, channel.batch);
  } catch (const std::exception& error) {
    NoteIfLost(channel, error);
    channel.batch.Refuse(error);
    return false;
  }
}

bool TBatchPipeline::RetryDeadlockVictim(Channel& channel, bool staged) {
  TStagedBatch& batch = channel.batch;
  // The victim's transaction was the whole load: there is nothing to send the batch again into.
  if (outerTransaction_) return false;
  for (int attempt = 0; attempt < kDeadlockRetries && batch.refusalNumber == kDeadlockVictim; ++attempt) {
    log_.Debug("TBulkExecutor: the batch was a deadlock victim, sending it again: " + batch.refusal);
    batch.refusal.clear();
    batch.refusalNumber = 0;
    batch.applyFailed = false;
    // The victim's transaction was rolled back; what was staged is staged again to be sure.
    staged = Stage(channel);
    if (staged && Apply(channel)) return true;
  }
  return false;
}

bool TBatchPipeline::Apply(Channel& channel) {
  TStagedBatch& batch = channel.batch;
  try {
    stage_.Apply(*channel.connection, batch);
    return true;
  } catch (const EItemAbort&) {
    batch.applyFailed = true;
    throw;
  } catch (const std::exception& error) {
    batch.applyFailed = true;
    if (NoteIfLost(channel, error)) {
      // Whether the server stored the batch before the connection broke is not known: writing it
      // again could store it twice.
      throw ConnectionLostApplying(batch, error.what());
    }
    batch.Refuse(error);
    return false;
  }
}

void TBatchPipeline::OpenSecondChannel() {
  secondChannelTried_ = true;
  if (!options_.Overlap || !options_.SecondConnectionSetup) return;
  try {
    auto connection = std::make_unique<TUniConnection>();
    connection->AssignSettings(connection_);
    connection->LoginPrompt = false;
    connection->Open();
    for (const std::string& sql : *options_.SecondConnectionSetup) connection->ExecSQL(sql);
    stage_.CreateOn(*connection);
    channels_[1].connection = connection.get();
    channels_[1].owned = std::move(connection);
    channelCount_ = 2;
    log_.Debug("TBulkExecutor: batches take turns on two connections");
  } catch (const std::exception& error) {
    log_.Debug(std::string("TBulkExecutor: batches go over one connection: ") + error.what());
  }
}

bool TBatchPipeline::WriteRowByRow(TStagedBatch& batch) {
  // A refusal that rolled back the load's transaction leaves nothing to write the rows into: on
  // their own they would be committed one by one.
  if (outerTransaction_ && !batch.refusal.empty()) rows_.CheckOuterTransaction(batch.refusal);
  try {
    rows_.BeginTransaction();
  } catch (const std::exception& error) {
    // Not even a transaction can start: the connection is gone, and with it the batch, unless it
    // broke while the batch was being applied.
    if (batch.applyFailed) {
      uncertainTo_ = std::max(uncertainTo_, batch.LastRecord());
      throw ConnectionLostApplying(batch, error.what());
    }
    throw ConnectionLost(batch, error.what());
  }
  for (size_t k = 0; k < batch.count; ++k) {
    TStagedRow& row = batch.rows[k];
    rows_.SetValues(row.values);
    try {
      rows_.Write(static_cast<int>(k), row.record);
    } catch (const EItemAbort&) {
      throw;
    } catch (const std::exception& error) {
      if (!options_.OnRowError) throw EItemAbort(std::string("A row of a refused batch failed: ") + error.what());
      std::vector<std::optional<std::string>> source(row.sourceText.size());
      for (size_t c = 0; c < source.size(); ++c) {
        if (!row.sourceNull[c]) source[c] = row.Source(c);
      }
      if (!options_.OnRowError({row.record, &source, error.what()})) {
        // The error limit is reached: the rows after this one are not written, as one statement
        // per row would never have read them.
        rows_.Finish();
        if (options_.OnRowsDropped) options_.OnRowsDropped(static_cast<int>(batch.count - k - 1));
        return false;
      }
    }
  }
  rows_.Finish();
  return true;
}

void TBatchPipeline::WaitForStaging() {
  for (Channel& channel : channels_) {
    if (channel.staged.valid()) channel.staged.wait();
  }
}

void TBatchPipeline::Finish() {
  Flush();
  WaitForStaging();
  for (Channel& channel : channels_) {
    if (channel.connection == nullptr || channel.lost) continue;
    stage_.DropFrom(*channel.connection);
  }
  if (channels_[1].owned) {
    channels_[1].owned->Close();
    channels_[1] = Channel();
    channelCount_ = 1;
  }
}

}  // namespace quarrow
