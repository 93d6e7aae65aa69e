#pragma once
// How a database writer's rows reach the target. The writer chooses one executor when its work
// begins and hands it every value and row; each kind decides how rows are bound, sent and
// committed (one statement per row, or batches through a staging table).
#include <string_view>

#include "base/ULog.h"
#include "base/UObject.h"
#include "engine/UDataWriter.h"

namespace quarrow {

class TDBWriteExecutor : public TObject {
 public:
  // The writer holds one transaction over the whole load (an all-or-nothing Replace): the
  // executor never commits, and a transaction the server rolled back on its own ends the item.
  bool OuterTransaction = false;
  // The run's logger (the writer's); the global one when none is given.
  TLogger* Log = nullptr;
  TLogger& RunLog() const { return Log != nullptr ? *Log : TLog::Global(); }

  // Sets up the statements for the destination. False when this kind cannot write into the target
  // (nothing was written): the writer then takes one statement per row instead.
  virtual bool Prepare() = 0;
  // A source value of the row being read; raises with a plain message when its column cannot
  // take it (the row fails, the item goes on).
  virtual void SetValue(int column, std::string_view text) = 0;
  virtual void SetNull(int column) = 0;
  // The row is complete: `rowIndex` counts the rows written before, `record` is its record number.
  virtual void Write(int rowIndex, int record) = 0;
  // Sends or commits the rows kept so far (a destination shared by several items, between items).
  virtual void Flush() = 0;
  // Sends and commits what is left.
  virtual void Finish() = 0;
  // The rows stored for certain since Prepare and what is known of the rest.
  virtual TStoredRows Stored() const = 0;
};

}  // namespace quarrow
