#pragma once

namespace quarrow {

// Makes the MsSql classes of the conversion group known to the class registry.
void RegisterMsSqlConvertClasses();

}  // namespace quarrow
