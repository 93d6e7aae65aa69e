#pragma once

namespace quarrow {

// Makes the Sqlite classes of the database group known to the class registry.
void RegisterSqliteDBClasses();

}  // namespace quarrow
