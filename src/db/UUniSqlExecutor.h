#pragma once
// Runs SQL scripts on one connection, statement by statement.
#include "app/UObject.h"

namespace quarrow {

class TUniConnection;

class TUniSqlExecutor : public TObject {
 public:
  explicit TUniSqlExecutor(TUniConnection* connection) : connection_(connection) {}
  TUniConnection* Connection() const { return connection_; }

 private:
  TUniConnection* connection_;
};

}  // namespace quarrow
