#include "engine/UMsSqlConvertClassInit.h"

#include "app/URttiUtil.h"
#include "engine/UMsSqlDateFormatParser.h"

namespace quarrow {

void RegisterMsSqlConvertClasses() { TRttiUtil::RegisterType<TMsSqlDateFormatParser>(); }

}  // namespace quarrow
