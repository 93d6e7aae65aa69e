#pragma once
// Writes one row per statement: the row statement is set up once, each value is bound to its
// parameter by the destination field's kind, and rows are committed in transactions of
// CommitInterval successful rows.
#include <memory>
#include <string>
#include <vector>

#include "db/DataProvider.h"
#include "db/UDBHelper.h"
#include "db/UniQuery.h"
#include "engine/UDBWriteExecutor.h"
#include "engine/USqlCreator.h"
#include "engine/UValueBinder.h"

namespace quarrow {

class TUniConnection;

class TOneByOneExecutor : public TDBWriteExecutor {
 public:
  TOneByOneExecutor(TSqlCreator& creator, TUniConnection& connection);

  int CommitInterval = 1000;
  // Rows of an open transaction are kept until it commits so that they can be written again when
  // the server rolls it back on its own; past this many bytes the transaction commits early.
  size_t PendingBytesLimit = 64u << 20;

  // Rolls back a transaction left open, builds the statement and its parameters, and starts a
  // transaction; a failure is raised with the statement text. Always true.
  bool Prepare() override;
  // The statement and its parameters alone (values can be set, nothing is sent).
  void PrepareStatement();
  // Starts the transaction the rows are written in (Finish commits it).
  void BeginTransaction();
  // Under OuterTransaction, after `failure`: raises EItemAbort unless the writer's transaction is
  // still open on the server.
  void CheckOuterTransaction(const std::string& failure);
  // Binds a row converted before (a bulk batch written again row by row).
  void SetValues(const std::vector<TParamValue>& values);
  void SetValue(int column, std::string_view text) override {
    binder_.Bind(static_cast<size_t>(column), text, Param(column));
  }
  void SetNull(int column) override { TValueBinder::BindNull(Param(column)); }
  // Runs the statement with the values bound.
  void Write(int rowIndex, int record) override;
  // Commits the rows written so far and goes on in a new transaction.
  void Flush() override;
  void Finish() override;
  // The rows committed since Prepare and what is known of the rest (see TStoredRows).
  TStoredRows Stored() const override { return stored_; }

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
  TUniQuery query_;
  TValueBinder binder_;
  std::unique_ptr<TDBHelper> helper_;
  std::vector<std::vector<TParamValue>> pending_;
  size_t pendingRows_ = 0;
  size_t pendingBytes_ = 0;
  int lastPendingRecord_ = 0;
  TStoredRows stored_;
  std::vector<TParamValue> current_;
};

}  // namespace quarrow
