#include "engine/USqliteConvertClassInit.h"

#include "base/URttiUtil.h"
#include "engine/USqliteDateFormatParser.h"
#include "engine/USqliteWriter.h"

namespace quarrow {

void RegisterSqliteConvertClasses() {
  TRttiUtil::RegisterType<TSqliteDateFormatParser>();
  TRttiUtil::RegisterType<TSqliteWriter>();
}

}  // namespace quarrow
