#include "db/USqliteDBClassInit.h"

#include "app/URttiUtil.h"
#include "db/USqliteDBDictionary.h"

namespace quarrow {

void RegisterSqliteDBClasses() { TRttiUtil::RegisterType<TSqliteDBDictionary>(); }

}  // namespace quarrow
