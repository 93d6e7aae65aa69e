#include "engine/UBulkExecutor.h"

#include <charconv>
#include <stdexcept>

#include "app/ULog.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Staged values carry one marker character in front: db-lib's bulk copy sends an empty value as
// NULL, and the marker keeps empty texts and bytes apart from NULL. The apply statement strips it.
constexpr char kMarker = '\x01';

// A staged value without its marker; `alias` qualifies the column when it is not empty.
std::string StagedColumnExpr(size_t column, const std::string& alias = "s") {
  return "substring(" + (alias.empty() ? std::string() : alias + ".") + "[c" + std::to_string(column) +
         "], 2, 2147483647)";
}

}  // namespace

TBulkExecutor::TBulkExecutor(TSqlCreator& creator, TUniConnection& connection, TOneByOneExecutor& rows, int batchRows)
    : creator_(creator), connection_(connection), rows_(rows), batchRows_(batchRows < 1 ? 1 : batchRows),
      stage_("#quarrow_stage") {}

TBulkExecutor::~TBulkExecutor() = default;

void TBulkExecutor::Execute(const std::string& sql) { connection_.ExecSQL(sql); }

bool TBulkExecutor::Prepare() {
  rows_.PrepareStatement();
  const size_t columns = rows_.Params().size();
  source_.assign(columns, std::nullopt);
  stageColumns_.assign(1, ProviderBulkCopy::Column::Integer);
  std::string create = "create table " + stage_ + " (r bigint not null";
  std::vector<std::string> exprs;
  for (size_t i = 0; i < columns; ++i) {
    bool bytes = rows_.BindsBytes(i);
    stageColumns_.push_back(bytes ? ProviderBulkCopy::Column::Bytes : ProviderBulkCopy::Column::Text);
    create += ", [c" + std::to_string(i) + "] " + (bytes ? "varbinary(max)" : "nvarchar(max)") + " null";
    exprs.push_back(StagedColumnExpr(i));
  }
  const std::string load = LowerCase(creator_.Struct().LoadType);
  setBased_ = load == "update" || load == "upsert";
  std::string keyType;
  if (setBased_) {
    // The key converted once per batch into an indexed column, so matching rows is a lookup.
    keyIndex_ = creator_.UpdateKeyIndex();
    keyType = creator_.Struct().DBTypes.Value(creator_.Struct().FieldNames[keyIndex_]);
    if (keyType.empty()) keyType = "nvarchar(4000)";
    create += ", [k] " + keyType + " null";
    stageColumns_.push_back(ProviderBulkCopy::Column::Text);
  }
  create += ")";
  try {
    Execute("drop table " + stage_);
  } catch (const std::exception&) {
    // none left from an earlier run on this connection
  }
  Execute(create);
  insertMissingSql_.clear();
  if (setBased_) {
    if (LowerCase(keyType).find("(max)") == std::string::npos) {
      try {
        Execute("create index [ix_quarrow_stage_k] on " + stage_ + " ([k])");
      } catch (const std::exception& error) {
        TLog::Global().Debug(std::string("TBulkExecutor: no index on the staged keys: ") + error.what());
      }
    }
    fillKeySql_ = "update " + stage_ + " set [k] = " + creator_.StagedKeyExpr(StagedColumnExpr(keyIndex_, ""));
    applySql_ = creator_.CreateUpdateFromStageSql(exprs, stage_, "s.[k]");
    if (load == "upsert") insertMissingSql_ = creator_.CreateInsertMissingFromStageSql(exprs, stage_, "s.[k]");
  } else {
    applySql_ = creator_.CreateInsertSelectSql(exprs, stage_ + " s order by s.r");
  }
  count_ = 0;
  bytes_ = 0;
  stored_ = 0;
  return StagingKeepsValues();
}

void TBulkExecutor::StageValue(ProviderBulkCopy& copy, int column, std::string_view value) {
  marked_.assign(1, kMarker);
  marked_.append(value);
  if (stageColumns_[static_cast<size_t>(column)] == ProviderBulkCopy::Column::Bytes) {
    copy.SetBytes(column, marked_);
  } else {
    copy.SetText(column, marked_);
  }
}

bool TBulkExecutor::StagingKeepsValues() {
  // A driver or server that handled staged texts otherwise (a second character conversion, say)
  // would store changed values without any error: one probe row shows it before any real row.
  static const std::string kText = "\xC3\x9Cn\xC3\xAF \xE6\xBC\xA2 \xF0\x9F\x98\x80 e\xCC\x81 '\"";
  static const std::string kBytes("\x00\xff\x01", 3);
  const size_t columns = stageColumns_.size() - 1 - (setBased_ ? 1 : 0);
  try {
    auto copy = connection_.BeginBulkCopy(stage_, stageColumns_);
    for (int row = 0; row < 2; ++row) {  // row 1: empty values
      copy->SetInteger(0, row);
      for (size_t c = 0; c < columns; ++c) {
        const bool bytes = stageColumns_[c + 1] == ProviderBulkCopy::Column::Bytes;
        StageValue(*copy, static_cast<int>(c) + 1, row == 0 ? (bytes ? kBytes : kText) : std::string());
      }
      if (setBased_) copy->SetNull(static_cast<int>(columns) + 1);
      copy->Send();
    }
    copy->Done();
    TUniQuery query(&connection_);
    std::string select = "select r";
    for (size_t c = 0; c < columns; ++c) select += ", " + StagedColumnExpr(c);
    query.SQL = select + " from " + stage_ + " s order by r";
    query.Open();
    int rows = 0;
    for (; !query.Eof(); query.Next(), ++rows) {
      for (size_t c = 0; c < columns; ++c) {
        const bool bytes = stageColumns_[c + 1] == ProviderBulkCopy::Column::Bytes;
        const std::string expected = rows == 0 ? (bytes ? kBytes : kText) : std::string();
        if (query.IsNull(static_cast<int>(c) + 1) || query.AsString(static_cast<int>(c) + 1) != expected) {
          TLog::Global().Info("TBulkExecutor: staged values do not read back unchanged; writing one row at a time");
          return false;
        }
      }
    }
    query.Close();
    Execute("delete from " + stage_);
    return rows == 2;
  } catch (const std::exception& error) {
    TLog::Global().Info(std::string("TBulkExecutor: no bulk copy (") + error.what() + "); writing one row at a time");
    return false;
  }
}

void TBulkExecutor::SetValue(int column, std::string_view text) {
  auto& kept = source_[static_cast<size_t>(column)];
  if (kept) {
    kept->assign(text);
  } else {
    kept.emplace(text);
  }
  rows_.SetValue(column, text);
}

void TBulkExecutor::SetNull(int column) {
  source_[static_cast<size_t>(column)].reset();
  rows_.SetNull(column);
}

void TBulkExecutor::Write(int record) {
  if (batch_.size() <= count_) batch_.emplace_back();
  Row& row = batch_[count_++];
  row.record = record;
  const auto& params = rows_.Params();
  row.values.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    AssignParamValue(row.values[i], params[i].value);
    bytes_ += params[i].value.text.size() + sizeof(TParamValue);
  }
  row.source = source_;
  if (setBased_) {
    const TParamValue& key = row.values[keyIndex_];
    std::string text = key.kind == TParamValue::Kind::Integer ? std::to_string(key.integer)
                       : key.kind == TParamValue::Kind::Null  ? std::string("\0null", 5)
                                                               : key.text;
    if (!batchKeys_.insert(std::move(text)).second) repeatedKey_ = true;
  }
  if (count_ >= static_cast<size_t>(batchRows_) || bytes_ >= BatchBytesLimit) Flush();
}

void TBulkExecutor::Flush() {
  if (count_ == 0) return;
  if (repeatedKey_ || !SendBatch()) WriteRowByRow();
  count_ = 0;
  bytes_ = 0;
  batchKeys_.clear();
  repeatedKey_ = false;
}

bool TBulkExecutor::SendBatch() {
  try {
    Execute("delete from " + stage_);
    auto copy = connection_.BeginBulkCopy(stage_, stageColumns_);
    char number[64];
    for (size_t k = 0; k < count_; ++k) {
      copy->SetInteger(0, static_cast<int64_t>(k));
      const auto& values = batch_[k].values;
      for (size_t c = 0; c < values.size(); ++c) {
        const int column = static_cast<int>(c) + 1;
        const TParamValue& v = values[c];
        switch (v.kind) {
          case TParamValue::Kind::Null: copy->SetNull(column); break;
          case TParamValue::Kind::Integer: {
            auto [end, ec] = std::to_chars(number, number + sizeof number, v.integer);
            StageValue(*copy, column, std::string_view(number, static_cast<size_t>((ec == std::errc() ? end : number) - number)));
            break;
          }
          case TParamValue::Kind::Float: {
            auto [end, ec] = std::to_chars(number, number + sizeof number, v.number);
            StageValue(*copy, column, std::string_view(number, static_cast<size_t>((ec == std::errc() ? end : number) - number)));
            break;
          }
          default: StageValue(*copy, column, v.text);
        }
      }
      if (setBased_) copy->SetNull(static_cast<int>(values.size()) + 1);
      copy->Send();
    }
    copy->Done();
    if (setBased_) {
      Execute(fillKeySql_);
      // One transaction: the batch is applied whole or not at all.
      connection_.StartTransaction();
      try {
        connection_.ExecSQL(applySql_);
        if (!insertMissingSql_.empty()) connection_.ExecSQL(insertMissingSql_);
        connection_.Commit();
      } catch (...) {
        connection_.Rollback();
        throw;
      }
      stored_ += static_cast<int64_t>(count_);
      return true;
    }
    int64_t applied = connection_.ExecSQL(applySql_);
    if (applied != static_cast<int64_t>(count_)) {
      // The statement is atomic: anything else means the server did something we did not ask.
      throw EItemAbort("The target took " + std::to_string(applied) + " of the " + std::to_string(count_) +
                       " rows of a batch");
    }
    stored_ += static_cast<int64_t>(count_);
    return true;
  } catch (const EItemAbort&) {
    throw;
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("TBulkExecutor: the batch was refused, writing it row by row: ") + error.what());
    return false;
  }
}

void TBulkExecutor::WriteRowByRow() {
  try {
    rows_.BeginTransaction();
  } catch (const std::exception& error) {
    // Not even a transaction can start: the connection is gone, and with it the batch.
    throw EItemAbort("The connection to the target failed; the last " + std::to_string(count_) +
                     " rows are not stored: " + error.what());
  }
  for (size_t k = 0; k < count_; ++k) {
    Row& row = batch_[k];
    rows_.SetValues(row.values);
    try {
      rows_.Write(static_cast<int>(k));
      ++stored_;
    } catch (const EItemAbort&) {
      throw;
    } catch (const std::exception& error) {
      if (!OnRowError) throw EItemAbort(std::string("A row of a refused batch failed: ") + error.what());
      if (!OnRowError({row.record, &row.source, error.what()})) {
        // The error limit is reached: the rows after this one are not written, as one statement
        // per row would never have read them.
        rows_.Finish();
        if (OnRowsDropped) OnRowsDropped(static_cast<int>(count_ - k - 1));
        return;
      }
    }
  }
  rows_.Finish();
}

void TBulkExecutor::Finish() {
  Flush();
  try {
    Execute("drop table " + stage_);
  } catch (const std::exception& error) {
    TLog::Global().Debug(std::string("TBulkExecutor: ") + error.what());
  }
}

}  // namespace quarrow
