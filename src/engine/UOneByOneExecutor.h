#pragma once
// Writes one row per statement: the row statement is set up once, each value is bound to its
// parameter by the destination field's kind, and rows are committed in transactions of
// CommitInterval successful rows.
#include <string>
#include <vector>

#include "db/DataProvider.h"
#include "db/UDBHelper.h"
#include "db/UniQuery.h"
#include "engine/UDataWriter.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TOneByOneExecutor : public TObject {
 public:
  TOneByOneExecutor(TSqlCreator& creator, TUniQuery& query);

  int CommitInterval = 1000;
  // Rows of an open transaction are kept until it commits so that they can be written again when
  // the server rolls it back on its own; past this many bytes the transaction commits early.
  size_t PendingBytesLimit = 64u << 20;
  // The writer holds one transaction over the whole load (an all-or-nothing Replace): rows are
  // never committed here, and a transaction the server rolled back on its own ends the item
  // instead of being written again.
  bool OuterTransaction = false;

  // Rolls back a transaction left open, builds the statement and its parameters, and starts a
  // transaction; a failure is raised with the statement text.
  void Prepare();
  // The statement and its parameters alone (values can be set and read, nothing is sent).
  void PrepareStatement();
  // Starts the transaction the rows are written in (Finish commits it).
  void BeginTransaction();
  // Under OuterTransaction, after `failure`: raises EItemAbort unless the writer's transaction is
  // still open on the server.
  void CheckOuterTransaction(const std::string& failure);
  // The values bound for the current row, in field order.
  const std::vector<TParam>& Params() const { return query_.Params; }
  // Whether values of `column` are bound as bytes (binary destination kinds).
  bool BindsBytes(size_t column) const;
  // Whether values of `column` are bound as whole numbers (integer and Boolean kinds); a text
  // that is not one is bound as text for the server to refuse.
  bool BindsWholeNumbers(size_t column) const;
  // Binds a row converted before (a bulk batch written again row by row).
  void SetValues(const std::vector<TParamValue>& values);
  void Finish();
  // Commits the rows written so far and goes on in a new transaction.
  void Commit();
  // Runs the statement with the values bound; `rowIndex` counts the rows written before, `record`
  // is the row's record number.
  void Write(int rowIndex, int record);
  // The rows committed since Prepare and what is known of the rest (see TStoredRows).
  const TStoredRows& Stored() const { return stored_; }
  void SetValue(int column, std::string_view text);
  void SetNull(int column);

 private:
  TParamValue& Param(int column) { return query_.Params[static_cast<size_t>(column)].value; }
  void KeepPendingRow();
  // Commits the open transaction; a failed commit ends the item (its rows are not stored).
  void CommitPending(bool startNext);
  // After a failed row: when the server rolled the transaction back, a new one is begun and the
  // rows it held are written again. Returns whether that happened.
  bool RecoverLostTransaction();
  void ExecuteRow();

  TSqlCreator& creator_;
  TUniQuery& query_;
  std::unique_ptr<TDBHelper> helper_;
  std::string dateLog_;
  std::vector<std::vector<TParamValue>> pending_;
  size_t pendingRows_ = 0;
  size_t pendingBytes_ = 0;
  int lastPendingRecord_ = 0;
  TStoredRows stored_;
  std::vector<TParamValue> current_;
};

}  // namespace quarrow
