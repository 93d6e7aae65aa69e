#include "engine/UStagingTable.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/ULog.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "engine/UDataWriter.h"
#include "engine/UStageApply.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

// Staged values carry one marker character in front: db-lib's bulk copy sends an empty value as
// NULL, and the marker keeps empty texts and bytes apart from NULL. The apply statement strips it.
constexpr char kMarker = '\x01';

using Column = ProviderBulkCopy::Column;

// A staged value as the apply statement reads it: texts and bytes without their marker, whole
// numbers as they are; `alias` qualifies the column when it is not empty.
std::string StagedColumnExpr(size_t column, Column kind, const std::string& alias = "s") {
  std::string name = (alias.empty() ? std::string() : alias + ".") + "[c" + std::to_string(column) + "]";
  return kind == Column::Integer ? name : "substring(" + name + ", 2, 2147483647)";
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

}  // namespace

std::vector<std::string> TStagingTable::StagedValues() const {
  std::vector<std::string> values;
  for (size_t i = 0; i < fields_; ++i) values.push_back(creator_.ValueExprOver(i, StagedColumnExpr(i, columns_[i + 1])));
  return values;
}

void TStagingTable::Define(const TValueBinder& binder, bool keepReadOrder) {
  fields_ = creator_.ParamNames.size();
  columns_.assign(1, Column::Integer);
  std::string create = "create table " + name_ + " (r bigint not null";
  for (size_t i = 0; i < fields_; ++i) {
    // Whole numbers travel as 8-byte integers, as the row path binds them; everything else as the
    // text or bytes the row path sends.
    const Column kind = binder.BindsBytes(i)          ? Column::Bytes
                        : binder.BindsWholeNumbers(i) ? Column::Integer
                                                      : Column::Text;
    columns_.push_back(kind);
    const char* type = kind == Column::Bytes ? "varbinary(max)" : kind == Column::Integer ? "bigint" : "nvarchar(max)";
    create += ", [c" + std::to_string(i) + "] " + type + " null";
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
    const Column keyKind = columns_[keyIndex_ + 1];
    if (keyKind == Column::Integer && WholeNumberRange(lowerKeyType, keyMin_, keyMax_)) {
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
      columns_.push_back(Column::Text);
      hasKeyColumn_ = true;
      keyColumn_ = "[k]";
    }
  }
  createSql_ = create + ")";
  indexSql_.clear();
  if (setBased_ && lowerKeyType.find("(max)") == std::string::npos) {
    indexSql_ = "create index [ix_quarrow_stage_k] on " + name_ + " (" + keyColumn_ + ")";
  }

  fillKeySql_.clear();
  repeatedKeySql_.clear();
  if (setBased_ && hasKeyColumn_) {
    fillKeySql_ = "update " + name_ + " set [k] = " +
                  creator_.ValueExprOver(keyIndex_, StagedColumnExpr(keyIndex_, columns_[keyIndex_ + 1], ""));
    // Such keys can be equal on the server though written differently (letter case, trailing
    // blanks, date forms): the server tells whether a batch holds one twice.
    repeatedKeySql_ = RepeatedStagedKeySql(name_, "[k]");
  }
  apply_ = StageApplySql(creator_, name_, StagedValues(), "s." + keyColumn_, keepReadOrder);
  if (!setBased_ || load == "upsert") {
    RunLog().Debug(keepReadOrder ? "TBulkExecutor: a batch's rows go in in read order"
                                       : "TBulkExecutor: a batch's rows go in unsorted; the target numbers none");
  }
}

void TStagingTable::CreateOn(TUniConnection& connection) const {
  CreateStageTable(connection, name_, createSql_, indexSql_, RunLog());
}

void TStagingTable::DropFrom(TUniConnection& connection) const { DropStageTable(connection, name_, RunLog()); }

bool TStagingTable::KeepsValues(TUniConnection& connection) {
  // A probe chosen as a deadlock victim says nothing about the values: it is sent again.
  for (int attempt = 0;; ++attempt) {
    std::string refusal;
    int refusalNumber = 0;
    if (ProbeOnce(connection, refusal, refusalNumber)) return true;
    if (refusalNumber != kDeadlockVictim || attempt == kDeadlockRetries) {
      if (!refusal.empty()) {
        RunLog().Info("TBulkExecutor: no bulk copy (" + refusal + "); writing one row at a time");
      }
      return false;
    }
    RunLog().Debug("TBulkExecutor: the probe row was a deadlock victim, sending it again");
    try {
      connection.ExecSQL("delete from " + name_);  // what the failed try left
    } catch (const std::exception& error) {
      RunLog().Debug(std::string("TBulkExecutor: ") + error.what());
    }
  }
}

bool TStagingTable::ProbeOnce(TUniConnection& connection, std::string& refusal, int& refusalNumber) {
  // A driver or server that handled staged texts otherwise (a second character conversion, say)
  // would store changed values without any error: one probe row shows it before any real row.
  static const std::string kText = "\xC3\x9Cn\xC3\xAF \xE6\xBC\xA2 \xF0\x9F\x98\x80 e\xCC\x81 '\"";
  static const std::string kBytes("\x00\xff\x01", 3);
  constexpr int64_t kWhole = -9007199254740993;  // no double holds it
  // Row 0 holds the probe values, row 1 empty texts and bytes and NULL numbers, row 2 zeros.
  auto expected = [&](size_t c, int row) -> std::optional<std::string> {
    switch (columns_[c + 1]) {
      case Column::Integer: return row == 0 ? std::to_string(kWhole) : row == 1 ? std::optional<std::string>() : "0";
      case Column::Bytes: return row == 0 ? kBytes : std::string();
      default: return row == 0 ? kText : std::string();
    }
  };
  try {
    auto copy = connection.BeginBulkCopy(name_, columns_);
    for (int row = 0; row < 3; ++row) {
      copy->SetInteger(0, row);
      for (size_t c = 0; c < fields_; ++c) {
        const int column = static_cast<int>(c) + 1;
        const std::optional<std::string> value = expected(c, row);
        if (!value) {
          copy->SetNull(column);
        } else if (columns_[c + 1] == Column::Integer) {
          copy->SetInteger(column, row == 0 ? kWhole : 0);
        } else {
          copy->SetMarked(column, kMarker, *value);
        }
      }
      if (hasKeyColumn_) copy->SetNull(static_cast<int>(fields_) + 1);
      copy->Send();
    }
    copy->Done();
    TUniQuery query(&connection);
    std::string select = "select r";
    for (size_t c = 0; c < fields_; ++c) select += ", " + StagedColumnExpr(c, columns_[c + 1]);
    query.SQL = select + " from " + name_ + " s order by r";
    query.Open();
    int rows = 0;
    for (; !query.Eof(); query.Next(), ++rows) {
      for (size_t c = 0; c < fields_; ++c) {
        const int field = static_cast<int>(c) + 1;
        const std::optional<std::string> value = expected(c, rows);
        const bool same = value ? !query.IsNull(field) && query.AsString(field) == *value : query.IsNull(field);
        if (!same) {
          RunLog().Info("TBulkExecutor: staged values do not read back unchanged; writing one row at a time");
          return false;
        }
      }
    }
    query.Close();
    connection.ExecSQL("delete from " + name_);
    return rows == 3;
  } catch (const std::exception& error) {
    refusal = error.what();
    refusalNumber = ServerErrorNumber(error);
    return false;
  }
}

void TStagingTable::NoteKey(TStagedBatch& batch, const TStagedRow& row) const {
  if (!setBased_) return;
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

bool TStagingTable::Fill(TUniConnection& connection, TStagedBatch& batch) const {
  connection.ExecSQL("delete from " + name_);
  auto copy = connection.BeginBulkCopy(name_, columns_);
  for (size_t k = 0; k < batch.count; ++k) {
    copy->SetInteger(0, static_cast<int64_t>(k));
    const auto& values = batch.rows[k].values;
    for (size_t c = 0; c < values.size(); ++c) {
      const int column = static_cast<int>(c) + 1;
      const TParamValue& v = values[c];
      if (v.kind == TParamValue::Kind::Null) {
        copy->SetNull(column);
      } else if (columns_[c + 1] == Column::Integer) {
        // A text the row path would send for the server to refuse: the batch goes row by row.
        if (v.kind != TParamValue::Kind::Integer) throw std::runtime_error("a value that is not a whole number");
        copy->SetInteger(column, v.integer);
      } else {
        // Numbers are bound only in whole-number columns; the others hold texts and bytes.
        copy->SetMarked(column, kMarker, v.text);
      }
    }
    if (hasKeyColumn_) copy->SetNull(static_cast<int>(values.size()) + 1);
    copy->Send();
  }
  copy->Done();
  if (!fillKeySql_.empty()) connection.ExecSQL(fillKeySql_);
  return repeatedKeySql_.empty() || StagedKeysOnceEach(connection, repeatedKeySql_, batch);
}

void TStagingTable::Apply(TUniConnection& connection, const TStagedBatch& batch) const {
  ApplyStagedBatch(connection, apply_, batch.count);
}

}  // namespace quarrow
