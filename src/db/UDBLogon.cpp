#include "db/UDBLogon.h"

#include "db/UDBObjectFactory.h"

namespace quarrow {

TDBLogon::TDBLogon(const std::string& dbKind) : dbKind_(dbKind), connection_(TDBObjectFactory::CreateConnection(dbKind)) {}

}  // namespace quarrow
