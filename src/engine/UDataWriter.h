#pragma once
// Writers receive the rows of one conversion item one value at a time and store them: in a
// table of the destination database, or as text in a file. NULL arrives through SetNull, apart
// from every text.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/UObject.h"
#include "engine/UTableStruct.h"

namespace quarrow {

// A failure after which the item cannot go on, such as a lost connection or a transaction the
// target rolled back and that could not be written again: rows counted as converted might not be
// stored. The record loop ends the item with it instead of counting a failed row.
class EItemAbort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDataWriter : public TObject {
 public:
  virtual const std::vector<std::string>& FieldNames() const = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  virtual void SetValue(int /*column*/, std::string_view /*text*/) {}
  virtual void SetNull(int column) { SetValue(column, {}); }
  virtual void Write() {}
  virtual bool WritesBadText() const { return false; }
  virtual std::string BadText() const { return {}; }
  virtual std::string Desc() const { return {}; }
  virtual bool NeedsInitBySourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(const TTableStruct& /*source*/) {}
  virtual bool NeedsSourceSample() const { return false; }
  virtual void ReadSourceSample(const TSampleRows& /*samples*/) {}

  std::string ClassDescription() const { return "DataWriter class " + ClassName() + "\r\n Desc: " + Desc(); }
};

}  // namespace quarrow
