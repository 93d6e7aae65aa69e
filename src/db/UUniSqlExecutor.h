#pragma once
// Runs a script of statements that return no rows on one connection; the first failing statement
// stops it and raises with the database's message. No transaction of its own: statements run
// before the failing one stay done.
#include <string>

#include "base/UObject.h"

namespace quarrow {

class TUniConnection;

class TSqlExecutor : public TObject {
 public:
  virtual bool Execute(const std::string& script) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
 public:
  explicit TUniSqlExecutor(TUniConnection* connection = nullptr) : connection_(connection) {}
  void SetConnection(TUniConnection* connection) { connection_ = connection; }
  TUniConnection* Connection() const { return connection_; }
  bool Succeeded() const { return succeeded_; }

  bool Execute(const std::string& script) override;

 private:
  TUniConnection* connection_;
  bool succeeded_ = true;
};

}  // namespace quarrow
