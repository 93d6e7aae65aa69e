#pragma once
// How one column of a bulk load takes its values off the wire. A value that arrives in its
// column's own type (an int into int, a datetime into datetime, a decimal of the column's scale,
// code page bytes into varchar, ...) is decoded straight into the form the column stores, with
// no trip through text and no per-value allocation. Anything else, and any value such a column
// would not keep as it came (out of range, more digits than the column holds, a time of day past
// midnight), is decoded as ReadValueInto decodes it, for the insert to convert and check as it
// does every other value: the stored values and the errors raised are the same either way.
#include "Decimal.h"
#include "SqlType.h"
#include "TdsCodec.h"
#include "Value.h"
#include "Wire.h"

namespace tds {

class BulkColumnIntake {
 public:
  BulkColumnIntake(const InType& wire, const SqlType& column);

  // Reads one value into `into`. True when it holds the column's stored form (nothing left to
  // convert); false when it holds the value as received, or NULL.
  bool Read(Reader& r, Value& into) const;

 private:
  enum class Route { AsReceived, Integer, Bit, Float, Real, Decimal, Money, DateTime, Date, DateTime2, Time, Guid, VarChar };

  // The stored form, or false (with the reader where it was) when the value needs the
  // insert's conversion.
  bool ReadStored(Reader& r, Value& into) const;

  InType wire_;
  SqlType column_;
  Route route_ = Route::AsReceived;
  UInt128 decimalLimit_ = 0;  // 10^precision: the first magnitude a decimal column cannot hold
};

}  // namespace tds
