#include "db/UMsSqlDBClassInit.h"

#include "app/URttiUtil.h"
#include "db/UMsSqlDBDictionary.h"
#include "db/UMsSqlDBHelper.h"

namespace quarrow {

void RegisterMsSqlDBClasses() {
  TRttiUtil::RegisterType<TMsSqlDBDictionary>();
  TRttiUtil::RegisterType<TMsSqlDBHelper>();
}

}  // namespace quarrow
