#include "convert/UConvertStatus.h"

#include <chrono>

namespace quarrow {

double TickCount() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace quarrow
