#pragma once
// The timed mutation driver shared by the fuzz programs (when they are not built for libFuzzer):
//   <program> [--seconds N] [--seed S] [--input-limit SECONDS]
// It runs inputs until the time is up and fails on an input slower than the input limit or on a
// resident size above 1 GB, so hangs and runaway memory show as well as crashes (which the
// sanitize build catches). The seed is printed first, so a failure can be replayed with --seed.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "support/FuzzOptions.h"

namespace quarrow::test {

inline long ResidentMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

inline int RunTimedFuzz(const std::string& name, int argc, char** argv,
                        const std::function<std::string(std::mt19937_64&)>& makeInput,
                        const std::function<void(const uint8_t*, size_t)>& runOne) {
  using Clock = std::chrono::steady_clock;
  const FuzzOptions options = ParseFuzzOptions(argc, argv);
  std::cout << name << ": seed " << options.seed << std::endl;
  std::mt19937_64 random(options.seed);
  auto start = Clock::now();
  long runs = 0;
  double slowest = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < options.seconds) {
    std::string input = makeInput(random);
    auto before = Clock::now();
    runOne(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    double took = std::chrono::duration<double>(Clock::now() - before).count();
    if (took > slowest) slowest = took;
    if (took > options.inputLimit) {
      std::cerr << name << ": one input of " << input.size() << " bytes took " << took << " s (seed " << options.seed
                << ", run " << runs << ")\n";
      return 1;
    }
    if (ResidentMegabytes() > 1024) {
      std::cerr << name << ": resident size above 1 GB after run " << runs << " (seed " << options.seed << ")\n";
      return 1;
    }
    ++runs;
  }
  std::cout << name << ": " << runs << " inputs in " << options.seconds << " s, slowest " << slowest * 1000
            << " ms, peak " << ResidentMegabytes() << " MB, no crash\n";
  return 0;
}

}  // namespace quarrow::test
