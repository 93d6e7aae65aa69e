#pragma once
// Command-line options shared by the timed fuzz drivers:
//   --seconds N  how long to run (default 10)
//   --seed S     the random seed, printed at start so a failure can be replayed
//   --input-limit SECONDS  the longest one input may take before the run fails (default 1)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace quarrow::test {

struct FuzzOptions {
  double seconds = 10;
  uint64_t seed = std::random_device{}();
  double inputLimit = 1;
};

inline FuzzOptions ParseFuzzOptions(int argc, char** argv) {
  FuzzOptions options;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) options.seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) options.seed = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--input-limit") == 0) options.inputLimit = std::atof(argv[i + 1]);
  }
  return options;
}

}  // namespace quarrow::test
