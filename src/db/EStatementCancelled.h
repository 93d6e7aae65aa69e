#pragma once
// A statement ended early because another thread asked (a Stop): not a failure of the statement.
#include "db/DatabaseError.h"

namespace quarrow {

class EStatementCancelled : public EDatabaseError {
 public:
  EStatementCancelled() : EDatabaseError("The statement was cancelled", TDatabaseErrorFacts{}) {}
};

}  // namespace quarrow
