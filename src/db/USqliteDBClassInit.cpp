#include "db/USqliteDBClassInit.h"

#include "app/URttiUtil.h"
#include "db/USqliteDBDictionary.h"
#include "db/USqliteDBHelper.h"

namespace quarrow {

void RegisterSqliteDBClasses() {
  TRttiUtil::RegisterType<TSqliteDBDictionary>();
  TRttiUtil::RegisterType<TSqliteDBHelper>();
}

}  // namespace quarrow
