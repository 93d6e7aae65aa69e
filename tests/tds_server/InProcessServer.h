#pragma once
// A server's state for tests that talk to its sessions directly, without a socket. Its databases
// live in a folder of the test's own: tests run at once must not share theirs.
#include <string>

#include "Server.h"
#include "support/TempDir.h"

namespace tds {

class InProcessServer {
 public:
  InProcessServer() : state_(ConfigIn(folder_.Path())) {}
  ServerState& State() { return state_; }

 private:
  static ServerConfig ConfigIn(const std::string& folder) {
    ServerConfig config;
    config.dataDir = folder;
    return config;
  }

  quarrow::test::TempDir folder_;
  ServerState state_;
};

}  // namespace tds
