#include "engine/USqliteConvertClassInit.h"

#include "base/URttiUtil.h"
#include "db/SqliteValueProfile.h"
#include "engine/UDateFormatParser.h"
#include "engine/USqliteDateFormatParser.h"
#include "engine/USqliteWriter.h"

namespace quarrow {

void RegisterSqliteConvertClasses() {
  TRttiUtil::RegisterType<TSqliteDateFormatParser>();
  TRttiUtil::RegisterType<TSqliteWriter>();
  // Tables created from SQLite measure their date columns by how this reader reads dates.
  SetDateTextTests(&DateFormatReads, &DateFormatReadsADay);
}

}  // namespace quarrow
