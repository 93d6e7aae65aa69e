// Fuzzing the server's packet handling. Built with -fsanitize=fuzzer this is a libFuzzer target;
// otherwise a self-contained driver that mutates well-formed seed messages for a fixed time:
//   quarrow-tds-fuzz [--seconds N] [--seed S]  (see support/FuzzDriver.h)
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "PacketFuzz.h"
#include "Server.h"
#include "support/FuzzDriver.h"

namespace {

tds::ServerState& State() {
  static tds::ServerState* state = [] {
    std::string dir = std::filesystem::temp_directory_path().string() + "/quarrow-tds-fuzz-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    tds::ServerConfig config;
    config.dataDir = dir;
    return new tds::ServerState(config);
  }();
  return *state;
}

// Half the inputs start logged in, so that mutations reach the request handlers.
void RunOne(const uint8_t* data, size_t size) {
  if (size > 0 && (data[0] & 1)) {
    std::string input = tds::LoginPackets();
    input.append(reinterpret_cast<const char*>(data + 1), size - 1);
    tds::FeedConnection(State(), reinterpret_cast<const uint8_t*>(input.data()), input.size());
  } else {
    tds::FeedConnection(State(), data, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunOne(data, size);
  return 0;
}

#ifndef QUARROW_LIBFUZZER
int main(int argc, char** argv) {
  const std::vector<std::string> seeds = tds::SeedMessages();
  return quarrow::test::RunTimedFuzz(
      "tds packet fuzz", argc, argv,
      [&](std::mt19937_64& random) {
        std::string input(1, static_cast<char>(random() & 1 ? 1 : 0));
        int pieces = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < pieces; ++p) input += seeds[random() % seeds.size()];
        // Mutations: flipped bytes, changed lengths, cut or repeated tails, huge declared sizes.
        int mutations = static_cast<int>(random() % 8);
        for (int m = 0; m < mutations && input.size() > 1; ++m) {
          size_t at = 1 + random() % (input.size() - 1);
          switch (random() % 5) {
            case 0: input[at] = static_cast<char>(random()); break;
            case 1: input[at] = static_cast<char>(0xFF); break;
            case 2: input.resize(at); break;
            case 3: input.insert(at, input.substr(at, random() % 64)); break;
            default: input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8))); break;
          }
        }
        return input;
      },
      RunOne);
}
#endif
