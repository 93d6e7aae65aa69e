#pragma once
// Writes the rows as SQL statements into a file instead of running them: one literal statement
// per row, after a DELETE for a Replace load.
#include <memory>
#include <string>

#include "engine/UFileWriter.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TSqlWriter : public TFlatFileWriter {
 public:
  TSqlWriter();

  // The destination table (not owned); its fields are the output fields.
  void SetTableStruct(TTableStruct* structure);
  TSqlCreator& SqlCreator() { return *creator_; }

  void InitBySourceTableStruct(const TTableStruct& source) override;
  bool NeedsSourceSample() const override { return true; }
  // With a destination table the target described, date formats are settled as for the database
  // writer, so the file holds the values a direct load would store; otherwise from the samples.
  void ReadSourceSample(const TSampleRows& samples) override;
  void TakeNextItemsValueRules() override { creator_->SettleValueRules(); }

  void BeforeWork() override;
  void BeginRecord() override { current_ = template_; }
  void SetValue(int column, std::string_view text) override;
  void SetNull(int column) override;
  void Write() override { WriteRow(current_, CurrentRecord); }

 private:
  std::unique_ptr<TSqlCreator> creator_;
  TTableStruct* struct_ = nullptr;
  std::string template_;
  std::string current_;
};

}  // namespace quarrow
