#pragma once
// Writers receive the rows of one conversion item one value at a time and store them: in a
// table of the destination database, or as text in a file. NULL arrives through SetNull, apart
// from every text.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"
#include "engine/UTableStruct.h"

namespace quarrow {

// A failure after which the item cannot go on, such as a lost connection or a transaction the
// target rolled back and that could not be written again: rows counted as converted might not be
// stored. The record loop ends the item with it instead of counting a failed row.
class EItemAbort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An all-or-nothing load was undone: the destination holds exactly the rows it had before it.
class ELoadRolledBack : public EItemAbort {
 public:
  using EItemAbort::EItemAbort;
};

// A row a writer accepted and found failed later (a bulk batch the target refused, then written
// row by row): the record loop counts and reports it as a row that failed at once.
struct TDeferredRowError {
  int RecordIndex = 0;
  const std::vector<std::optional<std::string>>* SourceValues = nullptr;  // as read, NULL as nullopt
  std::string Message;
};

// What the destination holds for certain of the rows written since BeforeWork: the rows
// committed (or written out to a file) and the record of the last of them. Rows are stored in
// the order they were read, so every record up to LastRecord that did not fail is stored.
// Records after LastRecord up to UncertainTo were being stored when the connection broke: whether
// the target kept them is unknown.
struct TStoredRows {
  int64_t Rows = 0;
  int LastRecord = 0;
  int UncertainTo = 0;
};

class TDataWriter : public TObject {
 public:
  // The record being written, set by the record loop before BeginRecord.
  int CurrentRecord = 0;
  // Set by the record loop when the writer may report rows failed after they were written; the
  // answer is whether to go on. When the loop says stop (its error limit), the writer drops the
  // rows it still holds and reports their number through OnRowsDropped.
  std::function<bool(const TDeferredRowError&)> OnDeferredRowError;
  std::function<void(int)> OnRowsDropped;

  virtual const std::vector<std::string>& FieldNames() const = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  // Ends work that did not run to its end (a failure, a stop, the error limit). A writer whose
  // load is all or nothing undoes it; any other finishes as AfterWork does, keeping what it stored.
  virtual void AbandonWork() { AfterWork(); }
  // Whether the rows written since BeforeWork are stored only together, once AfterWork commits.
  virtual bool AllOrNothing() const { return false; }
  virtual void BeginRecord() {}
  virtual void SetValue(int /*column*/, std::string_view /*text*/) {}
  virtual void SetNull(int column) { SetValue(column, {}); }
  virtual void Write() {}
  // Sends rows the writer still keeps (a destination shared by several items, between items).
  virtual void FlushPending() {}
  // Also after AfterWork, and after a failure: what the last work stored.
  virtual TStoredRows Stored() const { return {}; }
  virtual bool WritesBadText() const { return false; }
  virtual std::string BadText() const { return {}; }
  virtual std::string Desc() const { return {}; }
  virtual bool NeedsInitBySourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(const TTableStruct& /*source*/) {}
  virtual bool NeedsSourceSample() const { return false; }
  virtual void ReadSourceSample(const TSampleRows& /*samples*/) {}
  // A destination shared by the items of a set is prepared once, by the first item; each later
  // item's samples settle how its own values are read (day/month order, decimal mark).
  virtual void TakeNextItemsValueRules() {}

  std::string ClassDescription() const { return "DataWriter class " + ClassName() + "\r\n Desc: " + Desc(); }
};

}  // namespace quarrow
