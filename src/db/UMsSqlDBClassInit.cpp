#include "db/UMsSqlDBClassInit.h"

#include "app/URttiUtil.h"
#include "db/UMsSqlDBDictionary.h"

namespace quarrow {

void RegisterMsSqlDBClasses() { TRttiUtil::RegisterType<TMsSqlDBDictionary>(); }

}  // namespace quarrow
