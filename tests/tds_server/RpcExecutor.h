#pragma once
// Procedure calls: EXEC in a batch, and remote procedure calls by name or id (sp_executesql and
// the prepare/execute family).
#include <string>
#include <vector>

#include "SessionState.h"
#include "Statements.h"

namespace tds {

class ResultSink;
class Session;

class RpcExecutor {
 public:
  explicit RpcExecutor(Session& session) : session_(session) {}

  void Run(const ExecProcedure& statement);
  // Output parameters come back through `outputs`; the return status is the result.
  int Call(const std::string& procName, std::vector<Param> params, ResultSink& sink, std::vector<Param>& outputs);

 private:
  Session& session_;
};

}  // namespace tds
