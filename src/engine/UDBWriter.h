#pragma once
// A writer into a table of the destination database: the table's structure and the statements
// the SQL creator builds for it.
#include <memory>
#include <string>
#include <vector>

#include "engine/UDataWriter.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TDBWriter : public TDataWriter {
 public:
  TDBWriter() : sqlCreator_(std::make_unique<TSqlCreator>()) {}

  // The destination table (not owned).
  void SetTableStruct(TTableStruct* structure);
  TTableStruct& TableStruct() const;
  TSqlCreator& SqlCreator() { return *sqlCreator_; }

  const std::vector<std::string>& FieldNames() const override { return TableStruct().FieldNames; }
  std::string Desc() const override;
  // Notes the source columns that deliver bytes as hexadecimal text (declared binary/varbinary).
  bool NeedsInitBySourceTableStruct() const override { return true; }
  void InitBySourceTableStruct(const TTableStruct& source) override;
  // Every column's values are read as its samples show: date formats, day/month order, serials
  // and decimal marks.
  bool NeedsSourceSample() const override { return struct_ != nullptr; }
  void ReadSourceSample(const TSampleRows& samples) override { TableStruct().ReadSourceSample(samples); }
  void TakeNextItemsValueRules() override { sqlCreator_->SettleValueRules(); }

 protected:
  TTableStruct* struct_ = nullptr;
  std::unique_ptr<TSqlCreator> sqlCreator_;
};

}  // namespace quarrow
