#pragma once

namespace quarrow {

// Registers every per-kind class of the program with the class registry; idempotent.
void RegisterProgramClasses();

}  // namespace quarrow
