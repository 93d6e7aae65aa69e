#include "app/UClassRegistrations.h"

#include "db/UMsSqlDBClassInit.h"
#include "db/USqliteDBClassInit.h"
#include "engine/UMsSqlConvertClassInit.h"
#include "engine/USqliteConvertClassInit.h"
#include "tables/UCreateDestTableCommand.h"

namespace quarrow {

void RegisterProgramClasses() {
  RegisterSqliteDBClasses();
  RegisterMsSqlDBClasses();
  RegisterSqliteConvertClasses();
  RegisterMsSqlConvertClasses();
  RegisterTableClasses();
}

}  // namespace quarrow
