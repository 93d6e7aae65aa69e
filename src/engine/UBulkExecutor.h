#pragma once
// Loads rows in batches: each batch goes by bulk copy into a staging table, then one
// INSERT ... SELECT applies the same value expressions the row statement uses, so values are
// converted on the server exactly as on the row path. A batch the server refuses is written
// again row by row; its failing rows, and only they, are reported.
#include <optional>
#include <unordered_set>
#include <string>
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
  // Sends the rows kept so far.
  void Flush();
  // Sends the last batch and drops the staging table.
  void Finish();
  // Rows the server confirmed so far.
  int64_t StoredRows() const { return stored_; }

 private:
  struct Row {
    int record = 0;
    std::vector<TParamValue> values;
    std::vector<std::optional<std::string>> source;
  };
  bool SendBatch();
  bool StagingKeepsValues();
  // Sends `value` with its marker into staged column `column` (1-based, after the row number).
  void StageValue(ProviderBulkCopy& copy, int column, std::string_view value);
  void WriteRowByRow();
  void Execute(const std::string& sql);

  TSqlCreator& creator_;
  TUniConnection& connection_;
  TOneByOneExecutor& rows_;
  const int batchRows_;
  std::string stage_;
  std::string applySql_;
  std::string insertMissingSql_;  // Upsert: the second statement
  std::string fillKeySql_;        // Update, Upsert: converts the staged keys
  bool setBased_ = false;          // Update or Upsert
  size_t keyIndex_ = 0;
  // Keys of the batch: a key twice in one batch needs the rows applied in order, one by one.
  std::unordered_set<std::string> batchKeys_;
  bool repeatedKey_ = false;
  std::vector<ProviderBulkCopy::Column> stageColumns_;
  std::vector<Row> batch_;
  size_t count_ = 0;
  size_t bytes_ = 0;
  std::vector<std::optional<std::string>> source_;  // the current row as read
  std::string marked_;
  int64_t stored_ = 0;
};

}  // namespace quarrow
