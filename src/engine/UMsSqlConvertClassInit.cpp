#include "engine/UMsSqlConvertClassInit.h"

#include "base/URttiUtil.h"
#include "engine/UMsSqlDateFormatParser.h"
#include "engine/UMsSqlWriter.h"

namespace quarrow {

void RegisterMsSqlConvertClasses() {
  TRttiUtil::RegisterType<TMsSqlDateFormatParser>();
  TRttiUtil::RegisterType<TMsSqlWriter>();
}

}  // namespace quarrow
