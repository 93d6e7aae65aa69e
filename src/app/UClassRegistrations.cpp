#include "app/UClassRegistrations.h"

#include "db/UMsSqlDBClassInit.h"
#include "db/USqliteDBClassInit.h"

namespace quarrow {

void RegisterProgramClasses() {
  RegisterSqliteDBClasses();
  RegisterMsSqlDBClasses();
}

}  // namespace quarrow
