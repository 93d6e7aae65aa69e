#pragma once

namespace quarrow {

// Makes the Sqlite classes of the conversion group known to the class registry.
void RegisterSqliteConvertClasses();

}  // namespace quarrow
