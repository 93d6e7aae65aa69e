#include "engine/USqliteConvertClassInit.h"

#include "app/URttiUtil.h"
#include "engine/USqliteDateFormatParser.h"

namespace quarrow {

void RegisterSqliteConvertClasses() { TRttiUtil::RegisterType<TSqliteDateFormatParser>(); }

}  // namespace quarrow
