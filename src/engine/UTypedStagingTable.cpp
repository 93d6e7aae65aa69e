#include "engine/UTypedStagingTable.h"

#include "db/UniConnection.h"
#include "engine/UDirectTable.h"
#include "engine/UStagingTable.h"

namespace quarrow {

namespace {

std::string StagedColumn(size_t field) { return "[c" + std::to_string(field) + "]"; }

// Types no index can be made on.
bool Unindexable(const TDirectColumn& column) {
  return column.length < 0 &&
         (column.type == TDirectType::NText || column.type == TDirectType::Text || column.type == TDirectType::Binary);
}

}  // namespace

void TTypedStagingTable::Define(bool keepReadOrder) {
  const std::vector<TDirectColumn>& columns = direct_.Columns();
  const size_t keyIndex = creator_.UpdateKeyIndex();
  hosts_.assign(1, ProviderBulkCopy::Column::Integer);
  std::string create = "create table " + name_ + " ([r] bigint not null";
  std::vector<std::string> values;
  for (size_t f = 0; f < columns.size(); ++f) {
    hosts_.push_back(columns[f].HostKind());
    create += ", " + StagedColumn(f) + " " + direct_.StagedType(f) + " null";
    values.push_back("s." + StagedColumn(f));
  }
  createSql_ = create + ")";
  const std::string key = StagedColumn(keyIndex);
  indexSql_ = Unindexable(columns[keyIndex]) ? std::string()
                                             : "create index [ix_quarrow_typed_stage_k] on " + name_ + " (" + key + ")";
  // Keys written alike may differ on the server (letter case, trailing blanks) and keys written
  // differently may be one: the server, comparing in the destination's collation, tells.
  repeatedKeySql_ = RepeatedStagedKeySql(name_, key);
  apply_ = StageApplySql(creator_, name_, values, "s." + key, keepReadOrder);
}

void TTypedStagingTable::CreateOn(TUniConnection& connection) const {
  stage_.CreateOn(connection);
  CreateStageTable(connection, name_, createSql_, indexSql_, RunLog());
}

void TTypedStagingTable::DropFrom(TUniConnection& connection) const {
  stage_.DropFrom(connection);
  DropStageTable(connection, name_, RunLog());
}

void TTypedStagingTable::NoteKey(TStagedBatch& batch, const TStagedRow& row) const { stage_.NoteKey(batch, row); }

bool TTypedStagingTable::Fill(TUniConnection& connection, TStagedBatch& batch) const {
  if (!direct_.Convert(batch)) return stage_.Fill(connection, batch);
  connection.ExecSQL("delete from " + name_);
  {
    auto copy = connection.BeginBulkCopy(name_, hosts_);
    for (size_t k = 0; k < batch.count; ++k) {
      const TStagedRow& row = batch.rows[k];
      copy->SetInteger(0, static_cast<int64_t>(k));
      for (size_t c = 0; c < row.direct.size(); ++c) {
        SendDirectValue(*copy, static_cast<int>(c) + 1, row.direct[c], row.values[c]);
      }
      copy->Send();
    }
    copy->Done();
  }
  return StagedKeysOnceEach(connection, repeatedKeySql_, batch);
}

void TTypedStagingTable::Apply(TUniConnection& connection, const TStagedBatch& batch) const {
  if (batch.viaStaging) {
    stage_.Apply(connection, batch);
    return;
  }
  ApplyStagedBatch(connection, apply_, batch.count);
}

}  // namespace quarrow
