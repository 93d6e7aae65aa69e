#include "db/USqliteDBClassInit.h"

#include "base/URttiUtil.h"
#include "db/USqliteDBDictionary.h"
#include "db/USqliteDBHelper.h"
#include "db/USqliteDBLogonOption.h"
#include "db/UniProviders.h"

namespace quarrow {

void RegisterSqliteDBClasses() {
  TRttiUtil::RegisterType<TSqliteDBDictionary>();
  TRttiUtil::RegisterType<TSqliteDBHelper>();
  TRttiUtil::RegisterType<TSqliteDBLogonOption>();
  TRttiUtil::RegisterType<TSQLiteUniProvider>("SQLiteUniProvider.TSQLiteUniProvider");
}

}  // namespace quarrow
