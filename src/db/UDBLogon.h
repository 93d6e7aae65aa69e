#pragma once
// Logs one side on to its database; owns that side's connection.
#include <memory>
#include <string>

#include "app/UObject.h"
#include "db/UniConnection.h"

namespace quarrow {

class TDBLogon : public TObject {
 public:
  explicit TDBLogon(const std::string& dbKind);
  const std::string& DBKind() const { return dbKind_; }
  TUniConnection& Connection() { return *connection_; }

 private:
  std::string dbKind_;
  std::unique_ptr<TUniConnection> connection_;
};

}  // namespace quarrow
