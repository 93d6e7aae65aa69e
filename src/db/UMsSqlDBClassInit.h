#pragma once

namespace quarrow {

// Makes the MsSql classes of the database group known to the class registry.
void RegisterMsSqlDBClasses();

}  // namespace quarrow
