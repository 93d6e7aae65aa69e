#pragma once
// Writes rows through a data-access connection. The write executor chosen when the work begins
// (one statement per row, or batches by bulk copy) takes every value and row.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/UDBWriteExecutor.h"
#include "engine/UDBWriter.h"
#include "engine/ULoadSettings.h"

namespace quarrow {

class TLogger;

class TUniConnection;

class TUniDBWriter : public TDBWriter {
 public:
  TUniConnection* Connection = nullptr;
  // Where it logs (not owned): its run's logger, the global one when unset.
  TLogger* Log = nullptr;
  int RowIndex = 0;
  bool TargetBlocked = false;

  void SetConnection(TUniConnection* connection) { Connection = connection; }
  // The run's load settings: batch size, overlap, all-or-nothing Replace, invalid texts.
  void SetLoadSettings(const TLoadSettings& settings);
  const TLoadSettings& LoadSettings() const { return loadSettings_; }
  std::string ExecutorKind() const { return SelectExecutorKind(); }

  // Checks the target, empties the table for a Replace load and sets up the executor.
  // Under [DBImport] AtomicReplace a Replace runs in one transaction, begun here before the table
  // is emptied.
  void BeforeWork() override;
  // Commits an all-or-nothing load.
  void AfterWork() override;
  // Rolls an all-or-nothing load back (the table keeps the rows it had before it).
  void AbandonWork() override;
  bool AllOrNothing() const override { return atomic_; }
  void SetValue(int column, std::string_view text) override { executor_->SetValue(column, text); }
  void SetNull(int column) override { executor_->SetNull(column); }
  void Write() override;
  // Sends the rows of a bulk batch being filled, or commits the rows written one by one.
  void FlushPending() override;
  TStoredRows Stored() const override;

 protected:
  virtual std::string SelectExecutorKind() const { return "one_by_one"; }
  // Rows per batch of the "loader" kind.
  virtual int BulkBatchRows() const;
  virtual void CheckTarget() {}
  virtual void BeforeRows() {}
  virtual void AfterRows() {}
  // Statements that give another connection to the target the session settings this writer gave
  // its own; none when the writer cannot tell (then no second connection is used).
  virtual std::optional<std::vector<std::string>> SessionSetup() const { return std::nullopt; }
  // Whether the target numbers the rows it stores (an identity column the load leaves to it), so
  // that a batch's rows must go in in the order they were read; true when the writer cannot tell.
  virtual bool TargetNumbersRows() const { return true; }
  // The session writes the destination's identity column (its values are kept as given).
  virtual bool WritesIdentity() const { return false; }
  // Runs a statement on the writer's connection.
  void Execute(const std::string& sql);

 private:
  TLoadSettings loadSettings_;
  // Empties the table for a Replace: TRUNCATE, or DELETE where a foreign key forbids it.
  void EmptyTable();
  // The executor of the chosen kind, prepared; one statement per row when the "loader" kind
  // cannot write into the target.
  std::unique_ptr<TDBWriteExecutor> CreateExecutor(bool overlapBatches);
  // Frees the executor, keeping what it stored.
  void EndExecutor();
  void RollbackLoad();
  std::unique_ptr<TDBWriteExecutor> executor_;
  TStoredRows finished_;  // what the executor stored, kept when AfterWork frees it
  bool atomic_ = false;   // this work is one transaction, committed by AfterWork
  bool limitReached_ = false;  // the record loop's error limit stopped a refused batch
};

}  // namespace quarrow
