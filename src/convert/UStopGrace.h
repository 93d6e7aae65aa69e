#pragma once
// How long a stop from another thread lets a run end on its own before its statements are
// cancelled (TRunStopper). The command line keeps rows in flight for up to TRunStopper::kStopGrace;
// the window, whose user waits on the Stop button, sets a shorter one for its process.
#include <chrono>

namespace quarrow {

void SetStopGrace(std::chrono::milliseconds grace);
std::chrono::milliseconds StopGrace();

}  // namespace quarrow
