#pragma once
// Turns a source value into the value sent for its destination column, by the column's value
// rules (the SQL creator's converter: number and date parsers, NULL texts, what the samples
// settled). Every write executor binds through one, so a row is converted alike whether it goes
// out as a statement of its own or in a batch.
#include <string>
#include <string_view>

#include "db/DataProvider.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TValueBinder {
 public:
  explicit TValueBinder(TSqlCreator& creator) : creator_(creator) {}

  // Keeps the date texts of the row being bound, for the log of a row that fails early.
  bool KeepDateLog = true;

  // The value of `text` for `column`, into `out` (its buffer is kept from row to row); raises
  // "TOneByOneExecutor.SetValue " + field + CR LF + why, when the column cannot take the text.
  void Bind(size_t column, std::string_view text, TParamValue& out);
  // NULL, keeping the text buffer for the next value.
  static void BindNull(TParamValue& out) {
    out.kind = TParamValue::Kind::Null;
    out.text.clear();
    out.integer = 0;
    out.number = 0;
  }
  // Whether values of `column` are bytes (binary destination kinds).
  bool BindsBytes(size_t column) const { return creator_.ValueClass(column) == TValueClass::Bytes; }
  // Whether values of `column` are whole numbers (integer and Boolean kinds); a text that is not
  // one is bound as text for the server to refuse.
  bool BindsWholeNumbers(size_t column) const {
    const TValueClass valueClass = creator_.ValueClass(column);
    return valueClass == TValueClass::WholeNumber || valueClass == TValueClass::Boolean;
  }
  const std::string& DateLog() const { return dateLog_; }
  void ClearDateLog() { dateLog_.clear(); }

 private:
  TSqlCreator& creator_;
  std::string dateLog_;
};

}  // namespace quarrow
