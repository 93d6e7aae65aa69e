#pragma once
#include <string>

namespace quarrow {

// One line naming the operating system and kernel, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64".
std::string OperatingSystemDescription();

// The file name of the running executable, without folder.
std::string ExecutableFileName();
// Full path of the running program; empty when the system does not tell.
std::string ExecutablePath();

}  // namespace quarrow
