#include "engine/UBulkExecutor.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/ULog.h"
#include "db/DatabaseError.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Staged values carry one marker character in front: db-lib's bulk copy sends an empty value as
// NULL, and the marker keeps empty texts and bytes apart from NULL. The apply statement strips it.
constexpr char kMarker = '\x01';

// A batch (or the probe row) the server chose as a deadlock victim is sent again as a whole this
// many times before it goes row by row: the next try usually succeeds, and row by row is slow.
constexpr int kDeadlockRetries = 3;

// SQL Server's error 1205: the statement's transaction was rolled back to resolve a deadlock.
constexpr int kDeadlockVictim = 1205;

// The server's error number of a refusal; 0 when the refusal did not come from the server.
int ServerErrorNumber(const std::exception& error) {
  const auto* database = dynamic_cast<const EDatabaseError*>(&error);
  return database != nullptr ? database->Number() : 0;
}

// A staged value as the apply statement reads it: texts and bytes without their marker, whole
// numbers as they are; `alias` qualifies the column when it is not empty.
std::string StagedColumnExpr(size_t column, ProviderBulkCopy::Column kind, const std::string& alias = "s") {
  std::string name = (alias.empty() ? std::string() : alias + ".") + "[c" + std::to_string(column) + "]";
  return kind == ProviderBulkCopy::Column::Integer ? name : "substring(" + name + ", 2, 2147483647)";
}

// The values a whole-number key column holds; false for other types.
bool WholeNumberRange(const std::string& lowerCaseType, int64_t& low, int64_t& high) {
  const std::string name = Trim(lowerCaseType);
  if (name == "bigint") {
    low = std::numeric_limits<int64_t>::min();
    high = std::numeric_limits<int64_t>::max();
  } else if (name == "int") {
    low = std::numeric_limits<int32_t>::min();
    high = std::numeric_limits<int32_t>::max();
  } else if (name == "smallint") {
    low = std::numeric_limits<int16_t>::min();
    high = std::numeric_limits<int16_t>::max();
  } else if (name == "tinyint") {
    low = 0;
    high = 255;
  } else if (name == "bit") {
    low = 0;
    high = 1;
  } else {
    return false;
  }
  return true;
}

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

EItemAbort TBulkExecutor::ConnectionLost(const Batch& batch, const std::string& why) {
  return EItemAbort("The connection to the target failed; the last " + std::to_string(batch.count) +
                    " rows are not stored: " + why);
}

EItemAbort TBulkExecutor::ConnectionLostApplying(const Batch& batch, const std::string& why) {
  return EItemAbort("The connection to the target failed while " + std::to_string(batch.count) +
                    " rows were being stored; whether the target kept them is unknown: " + why);
}

TStoredRows TBulkExecutor::Stored() const {
  // Batches are applied, and refused ones written row by row, strictly in read order.
  const TStoredRows& rows = rows_.Stored();
  TStoredRows stored;
  stored.Rows = appliedRows_ + rows.Rows;
  stored.LastRecord = std::max(lastAppliedRecord_, rows.LastRecord);
  stored.UncertainTo = std::max(uncertainTo_, rows.UncertainTo);
  return stored;
}

TBulkExecutor::TBulkExecutor(TSqlCreator& creator, TUniConnection& connection, TOneByOneExecutor& rows, int batchRows)
    : creator_(creator), connection_(connection), rows_(rows), batchRows_(batchRows < 1 ? 1 : batchRows),
      stage_("#quarrow_stage") {}

TBulkExecutor::~TBulkExecutor() {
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

void TBulkExecutor::Batch::Clear() {
  count = 0;
  bytes = 0;
  wholeKeys.clear();
  textKeys.clear();
  nullKey = false;
  repeatedKey = false;
  refusal.clear();
  refusalNumber = 0;
  applyFailed = false;
}

void TBulkExecutor::Batch::Refuse(const std::exception& error) {
  refusal = error.what();
  refusalNumber = ServerErrorNumber(error);
}

void TBulkExecutor::Execute(TUniConnection& connection, const std::string& sql) { connection.ExecSQL(sql); }

bool TBulkExecutor::Prepare() {
  rows_.PrepareStatement();
  const size_t columns = rows_.Params().size();
  columns_ = columns;
  stageColumns_.assign(1, ProviderBulkCopy::Column::Integer);
  std::string create = "create table " + stage_ + " (r bigint not null";
  std::vector<std::string> exprs;
  for (size_t i = 0; i < columns; ++i) {
    // Whole numbers travel as 8-byte integers, as the row path binds them; everything else as the
    // text or bytes the row path sends.
    const auto kind = rows_.BindsBytes(i)          ? ProviderBulkCopy::Column::Bytes
                      : rows_.BindsWholeNumbers(i) ? ProviderBulkCopy::Column::Integer
                                                   : ProviderBulkCopy::Column::Text;
    stageColumns_.push_back(kind);
    const char* type = kind == ProviderBulkCopy::Column::Bytes     ? "varbinary(max)"
                       : kind == ProviderBulkCopy::Column::Integer ? "bigint"
                                                                   : "nvarchar(max)";
    create += ", [c" + std::to_string(i) + "] " + type + " null";
    exprs.push_back(StagedColumnExpr(i, kind));
  }
  const std::string load = LowerCase(creator_.Struct().LoadType);
  setBased_ = load == "update" || load == "upsert";
  std::string lowerKeyType;
  hasKeyColumn_ = false;
  keyColumn_.clear();
  if (setBased_) {
    keyIndex_ = creator_.UpdateKeyIndex();
    std::string keyType = creator_.Struct().DBTypes.Value(creator_.Struct().FieldNames[keyIndex_]);
    if (keyType.empty()) keyType = "nvarchar(4000)";
    lowerKeyType = LowerCase(keyType);
    const ProviderBulkCopy::Column keyKind = stageColumns_[keyIndex_ + 1];
    if (keyKind == ProviderBulkCopy::Column::Integer && WholeNumberRange(lowerKeyType, keyMin_, keyMax_)) {
      // A whole-number key within its column's range compares as the converted key would: the
      // staged column is the key. A batch with a key out of range goes row by row (the row
      // path's conversion error).
      keyColumn_ = StagedColumnExpr(keyIndex_, keyKind, "");
    } else {
      // The key converted once per batch into an indexed column, so matching rows is a lookup.
      // A temporary table's texts take tempdb's collation; the key is compared with the table's.
      const bool text =
          lowerKeyType.find("char") != std::string::npos || lowerKeyType.find("text") != std::string::npos;
      create += ", [k] " + keyType + (text ? " collate database_default" : "") + " null";
      stageColumns_.push_back(ProviderBulkCopy::Column::Text);
      hasKeyColumn_ = true;
      keyColumn_ = "[k]";
    }
  }
  create += ")";
  createStageSql_ = create;
  stageIndexSql_.clear();
  if (setBased_ && lowerKeyType.find("(max)") == std::string::npos) {
    stageIndexSql_ = "create index [ix_quarrow_stage_k] on " + stage_ + " (" + keyColumn_ + ")";
  }
  for (Channel& channel : channels_) channel = Channel();
  channels_[0].connection = &connection_;
  channelCount_ = 1;
  secondChannelTried_ = false;
  inflight_.clear();
  std::promise<bool> ready;
  ready.set_value(true);
  goOn_ = ready.get_future().share();
  CreateStage(connection_);
  insertMissingSql_.clear();
  fillKeySql_.clear();
  repeatedKeySql_.clear();
  if (setBased_) {
    if (hasKeyColumn_) {
      fillKeySql_ = "update " + stage_ + " set [k] = " +
                    creator_.StagedKeyExpr(StagedColumnExpr(keyIndex_, stageColumns_[keyIndex_ + 1], ""));
      // Such keys can be equal on the server though written differently (letter case, trailing
      // blanks, date forms): the server tells whether a batch holds one twice.
      repeatedKeySql_ = "select count(*) from (select [k] from " + stage_ +
                        " where [k] is not null group by [k] having count(*) > 1) d";
    }
    applySql_ = creator_.CreateUpdateFromStageSql(exprs, stage_, "s." + keyColumn_);
    if (load == "upsert") {
      insertMissingSql_ = creator_.CreateInsertMissingFromStageSql(exprs, stage_, "s." + keyColumn_, KeepReadOrder);
    }
  } else {
    applySql_ = creator_.CreateInsertSelectSql(exprs, stage_ + " s" + (KeepReadOrder ? " order by s.r" : ""));
  }
  if (!setBased_ || load == "upsert") {
    TLog::Global().Debug(KeepReadOrder ? "TBulkExecutor: a batch's rows go in in read order"
                                       : "TBulkExecutor: a batch's rows go in unsorted; the target numbers none");
  }
  filling_.Clear();
  dropping_ = false;
  appliedRows_ = 0;
  lastAppliedRecord_ = 0;
  uncertainTo_ = 0;
  // A probe chosen as a deadlock victim says nothing about the values: it is sent again.
  for (int attempt = 0;; ++attempt) {
    std::string refusal;
    int refusalNumber = 0;
    if (StagingKeepsValues(refusal, refusalNumber)) return true;
    if (refusalNumber != kDeadlockVictim || attempt == kDeadlockRetries) {
      if (!refusal.empty()) {
        TLog::Global().Info("TBulkExecutor: no bulk copy (" + refusal + "); writing one row at a time");
      }
      return false;
    }
    TLog::Global().Debug("TBulkExecutor: the probe row was a deadlock victim, sending it again");
    try {
      Execute(connection_, "delete from " + stage_);  // what the failed try left
    } catch (const std::exception& error) {
      TLog::Global().Debug(std::string("TBulkExecutor: ") + error.what());
    }
  }
}

void TBulkExecutor::CreateStage(TUniConnection& connection) {
  try {
    Execute(connection, "drop table " + stage_);
  } catch (const std::exception&) {
    // none left from an earlier run on this connection
  }
  Execute(connection, createStageSql_);
  if (stageIndexSql_.empty()) return;
  try {
    Execute(connection, stageIndexSql_);
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("TBulkExecutor: no index on the staged keys: ") + error.what());
  }
}

void TBulkExecutor::OpenSecondChannel() {
  secondChannelTried_ = true;
  if (!Overlap || !SecondConnectionSetup) return;
  try {
    auto connection = std::make_unique<TUniConnection>();
    connection->AssignSettings(connection_);
    connection->LoginPrompt = false;
    connection->Open();
    for (const std::string& sql : *SecondConnectionSetup) Execute(*connection, sql);
    CreateStage(*connection);
    channels_[1].connection = connection.get();
    channels_[1].owned = std::move(connection);
    channelCount_ = 2;
    TLog::Global().Debug("TBulkExecutor: batches take turns on two connections");
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("TBulkExecutor: batches go over one connection: ") + error.what());
  }
}

void TBulkExecutor::StageValue(ProviderBulkCopy& copy, std::string& marked, int column, std::string_view value) const {
  marked.assign(1, kMarker);
  marked.append(value);
  if (stageColumns_[static_cast<size_t>(column)] == ProviderBulkCopy::Column::Bytes) {
    copy.SetBytes(column, marked);
  } else {
    copy.SetText(column, marked);
  }
}

bool TBulkExecutor::StagingKeepsValues(std::string& refusal, int& refusalNumber) {
  // A driver or server that handled staged texts otherwise (a second character conversion, say)
  // would store changed values without any error: one probe row shows it before any real row.
  static const std::string kText = "\xC3\x9Cn\xC3\xAF \xE6\xBC\xA2 \xF0\x9F\x98\x80 e\xCC\x81 '\"";
  static const std::string kBytes("\x00\xff\x01", 3);
  constexpr int64_t kWhole = -9007199254740993;  // no double holds it
  const size_t columns = stageColumns_.size() - 1 - (hasKeyColumn_ ? 1 : 0);
  using Column = ProviderBulkCopy::Column;
  // Row 0 holds the probe values, row 1 empty texts and bytes and NULL numbers, row 2 zeros.
  auto expected = [&](size_t c, int row) -> std::optional<std::string> {
    switch (stageColumns_[c + 1]) {
      case Column::Integer: return row == 0 ? std::to_string(kWhole) : row == 1 ? std::optional<std::string>() : "0";
      case Column::Bytes: return row == 0 ? kBytes : std::string();
      default: return row == 0 ? kText : std::string();
    }
  };
  try {
    auto copy = connection_.BeginBulkCopy(stage_, stageColumns_);
    for (int row = 0; row < 3; ++row) {
      copy->SetInteger(0, row);
      for (size_t c = 0; c < columns; ++c) {
        const int column = static_cast<int>(c) + 1;
        const std::optional<std::string> value = expected(c, row);
        if (!value) {
          copy->SetNull(column);
        } else if (stageColumns_[c + 1] == Column::Integer) {
          copy->SetInteger(column, row == 0 ? kWhole : 0);
        } else {
          StageValue(*copy, marked_, column, *value);
        }
      }
      if (hasKeyColumn_) copy->SetNull(static_cast<int>(columns) + 1);
      copy->Send();
    }
    copy->Done();
    TUniQuery query(&connection_);
    std::string select = "select r";
    for (size_t c = 0; c < columns; ++c) select += ", " + StagedColumnExpr(c, stageColumns_[c + 1]);
    query.SQL = select + " from " + stage_ + " s order by r";
    query.Open();
    int rows = 0;
    for (; !query.Eof(); query.Next(), ++rows) {
      for (size_t c = 0; c < columns; ++c) {
        const int field = static_cast<int>(c) + 1;
        const std::optional<std::string> value = expected(c, rows);
        const bool same = value ? !query.IsNull(field) && query.AsString(field) == *value : query.IsNull(field);
        if (!same) {
          TLog::Global().Info("TBulkExecutor: staged values do not read back unchanged; writing one row at a time");
          return false;
        }
      }
    }
    query.Close();
    Execute(connection_, "delete from " + stage_);
    return rows == 3;
  } catch (const std::exception& error) {
    refusal = error.what();
    refusalNumber = ServerErrorNumber(error);
    return false;
  }
}

TBulkExecutor::Row& TBulkExecutor::CurrentRow() {
  Batch& batch = filling_;
  if (batch.rows.size() <= batch.count) batch.rows.emplace_back();
  Row& row = batch.rows[batch.count];
  if (row.sourceText.size() != columns_) {
    row.sourceText.resize(columns_);
    row.sourceNull.resize(columns_);
  }
  return row;
}

void TBulkExecutor::SetValue(int column, std::string_view text) {
  // The value as read goes straight into the batch (for the bad-row file), its buffer kept from
  // batch to batch.
  Row& row = CurrentRow();
  const size_t c = static_cast<size_t>(column);
  row.sourceText[c].assign(text);
  row.sourceNull[c] = false;
  rows_.SetValue(column, text);
}

void TBulkExecutor::SetNull(int column) {
  CurrentRow().sourceNull[static_cast<size_t>(column)] = true;
  rows_.SetNull(column);
}

void TBulkExecutor::Write(int record) {
  Row& row = CurrentRow();
  Batch& batch = filling_;
  ++batch.count;
  row.record = record;
  const auto& params = rows_.Params();
  row.values.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    AssignParamValue(row.values[i], params[i].value);
    batch.bytes += params[i].value.text.size() + sizeof(TParamValue);
  }
  if (setBased_) {
    const TParamValue& key = row.values[keyIndex_];
    bool first;
    switch (key.kind) {
      case TParamValue::Kind::Integer:
        first = batch.wholeKeys.insert(key.integer).second;
        if (!hasKeyColumn_ && (key.integer < keyMin_ || key.integer > keyMax_)) batch.repeatedKey = true;
        break;
      case TParamValue::Kind::Null: first = !std::exchange(batch.nullKey, true); break;
      default: first = batch.textKeys.insert(key.text).second;
    }
    if (!first) batch.repeatedKey = true;
  }
  if (batch.count >= static_cast<size_t>(batchRows_) || batch.bytes >= BatchBytesLimit) Dispatch();
}

void TBulkExecutor::Flush() {
  Dispatch();
  SettleAll();
  dropping_ = false;
}

void TBulkExecutor::Drop(Batch& batch) {
  if (batch.count > 0 && OnRowsDropped) OnRowsDropped(static_cast<int>(batch.count));
  batch.Clear();
}

void TBulkExecutor::Dispatch() {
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

std::future<bool> TBulkExecutor::Start(std::function<bool()> work) {
  if (Overlap) {
    try {
      return std::async(std::launch::async, std::move(work));
    } catch (const std::system_error& error) {
      // No thread to be had: the work is done here.
      TLog::Global().Debug(std::string("TBulkExecutor: sending in line: ") + error.what());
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

void TBulkExecutor::SettleAll() {
  while (!inflight_.empty()) SettleOldest();
}

void TBulkExecutor::SettleOldest() {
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
    TLog::Global().Debug("TBulkExecutor: the batch was refused, writing it row by row: " + channel.batch.refusal);
    // The row path writes on the first connection: a batch still being staged there is let finish.
    WaitForStaging();
    if (channelCount_ == 2 && channels_[1].lost) {
      TLog::Global().Debug("TBulkExecutor: the second connection is lost; batches go over one connection");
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

bool TBulkExecutor::NoteIfLost(Channel& channel, const std::exception& error) {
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

bool TBulkExecutor::Stage(Channel& channel) {
  Batch& batch = channel.batch;
  TUniConnection& connection = *channel.connection;
  try {
    Execute(connection, "delete from " + stage_);
    auto copy = connection.BeginBulkCopy(stage_, stageColumns_);
    for (size_t k = 0; k < batch.count; ++k) {
      copy->SetInteger(0, static_cast<int64_t>(k));
      const auto& values = batch.rows[k].values;
      for (size_t c = 0; c < values.size(); ++c) {
        const int column = static_cast<int>(c) + 1;
        const TParamValue& v = values[c];
        if (v.kind == TParamValue::Kind::Null) {
          copy->SetNull(column);
        } else if (stageColumns_[c + 1] == ProviderBulkCopy::Column::Integer) {
          // A text the row path would send for the server to refuse: the batch goes row by row.
          if (v.kind != TParamValue::Kind::Integer) throw std::runtime_error("a value that is not a whole number");
          copy->SetInteger(column, v.integer);
        } else {
          // Numbers are bound only in whole-number columns; the others hold texts and bytes.
          StageValue(*copy, channel.marked, column, v.text);
        }
      }
      if (hasKeyColumn_) copy->SetNull(static_cast<int>(values.size()) + 1);
      copy->Send();
    }
    copy->Done();
    if (!fillKeySql_.empty()) Execute(connection, fillKeySql_);
    if (!repeatedKeySql_.empty()) {
      TUniQuery query(&connection);
      query.SQL = repeatedKeySql_;
      query.Open();
      if (query.AsString(0) != "0") {
        // Row by row, the later row wins, as one statement per row would have it.
        batch.refusal = "a key occurs more than once in the batch";
        return false;
      }
    }
    return true;
  } catch (const std::exception& error) {
    NoteIfLost(channel, error);
    batch.Refuse(error);
    return false;
  }
}

bool TBulkExecutor::RetryDeadlockVictim(Channel& channel, bool staged) {
  Batch& batch = channel.batch;
  // The victim's transaction was the whole load: there is nothing to send the batch again into.
  if (OuterTransaction) return false;
  for (int attempt = 0; attempt < kDeadlockRetries && batch.refusalNumber == kDeadlockVictim; ++attempt) {
    TLog::Global().Debug("TBulkExecutor: the batch was a deadlock victim, sending it again: " + batch.refusal);
    batch.refusal.clear();
    batch.refusalNumber = 0;
    batch.applyFailed = false;
    // The victim's transaction was rolled back; what was staged is staged again to be sure.
    staged = Stage(channel);
    if (staged && Apply(channel)) return true;
  }
  return false;
}

bool TBulkExecutor::Apply(Channel& channel) {
  Batch& batch = channel.batch;
  TUniConnection& connection = *channel.connection;
  try {
    if (setBased_) {
      // One transaction: the batch is applied whole or not at all.
      connection.StartTransaction();
      try {
        connection.ExecSQL(applySql_);
        if (!insertMissingSql_.empty()) connection.ExecSQL(insertMissingSql_);
        connection.Commit();
      } catch (...) {
        connection.Rollback();
        throw;
      }
      return true;
    }
    int64_t applied = connection.ExecSQL(applySql_);
    if (applied != static_cast<int64_t>(batch.count)) {
      // The statement is atomic: anything else means the server did something we did not ask.
      throw EItemAbort("The target took " + std::to_string(applied) + " of the " + std::to_string(batch.count) +
                       " rows of a batch");
    }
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

bool TBulkExecutor::WriteRowByRow(Batch& batch) {
  // A refusal that rolled back the load's transaction leaves nothing to write the rows into: on
  // their own they would be committed one by one.
  if (OuterTransaction && !batch.refusal.empty()) rows_.CheckOuterTransaction(batch.refusal);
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
    Row& row = batch.rows[k];
    rows_.SetValues(row.values);
    try {
      rows_.Write(static_cast<int>(k), row.record);
    } catch (const EItemAbort&) {
      throw;
    } catch (const std::exception& error) {
      if (!OnRowError) throw EItemAbort(std::string("A row of a refused batch failed: ") + error.what());
      std::vector<std::optional<std::string>> source(row.sourceText.size());
      for (size_t c = 0; c < source.size(); ++c) {
        if (!row.sourceNull[c]) source[c] = row.sourceText[c];
      }
      if (!OnRowError({row.record, &source, error.what()})) {
        // The error limit is reached: the rows after this one are not written, as one statement
        // per row would never have read them.
        rows_.Finish();
        if (OnRowsDropped) OnRowsDropped(static_cast<int>(batch.count - k - 1));
        return false;
      }
    }
  }
  rows_.Finish();
  return true;
}

void TBulkExecutor::WaitForStaging() {
  for (Channel& channel : channels_) {
    if (channel.staged.valid()) channel.staged.wait();
  }
}

void TBulkExecutor::Finish() {
  Flush();
  WaitForStaging();
  for (Channel& channel : channels_) {
    if (channel.connection == nullptr || channel.lost) continue;
    try {
      Execute(*channel.connection, "drop table " + stage_);
    } catch (const std::exception& error) {
      TLog::Global().Debug(std::string("TBulkExecutor: ") + error.what());
    }
  }
  if (channels_[1].owned) {
    channels_[1].owned->Close();
    channels_[1] = Channel();
    channelCount_ = 1;
  }
}

}  // namespace quarrow
