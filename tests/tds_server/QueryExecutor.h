#pragma once
// SELECT, PRINT and the conditions of IF: what reads without changing data.
#include "Statements.h"

namespace tds {

class Session;

class QueryExecutor {
 public:
  explicit QueryExecutor(Session& session) : session_(session) {}

  void Run(const Select& statement);
  void Run(const Print& statement);
  // Whether the condition of an IF holds.
  bool ConditionHolds(const IfStatement& statement);

 private:
  Session& session_;
};

}  // namespace tds
