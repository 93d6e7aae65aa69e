#include "db/UMsSqlDBClassInit.h"

#include "base/URttiUtil.h"
#include "db/UMsSqlDBDictionary.h"
#include "db/UMsSqlDBHelper.h"
#include "db/UMsSqlDBLogonOption.h"
#include "db/UniProviders.h"

namespace quarrow {

void RegisterMsSqlDBClasses() {
  TRttiUtil::RegisterType<TMsSqlDBDictionary>();
  TRttiUtil::RegisterType<TMsSqlDBHelper>();
  TRttiUtil::RegisterType<TMsSqlDBLogonOption>();
  TRttiUtil::RegisterType<TSQLServerUniProvider>("SQLServerUniProvider.TSQLServerUniProvider");
}

}  // namespace quarrow
