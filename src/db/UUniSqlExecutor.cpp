#include "db/UUniSqlExecutor.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"

namespace quarrow {

bool TUniSqlExecutor::Execute(const std::string& script) {
  TLog::Global().Debug(script);
  succeeded_ = true;
  TUniScript runner(connection_);
  runner.OnError = [this](const std::string&, const std::string&) { succeeded_ = false; };
  runner.Execute(script);
  return succeeded_;
}

}  // namespace quarrow
