#pragma once
// Starts the TDS test server (the SQL Server stand-in) on a free port for the life of the object
// and stops it with SIGTERM.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quarrow::test {

class TdsTestServer {
 public:
  static constexpr const char* kUser = "sa";
  static constexpr const char* kPassword = "Quarrow-Test-1";

  explicit TdsTestServer(std::vector<std::string> extraArgs = {});
  TdsTestServer(const TdsTestServer&) = delete;
  TdsTestServer& operator=(const TdsTestServer&) = delete;
  ~TdsTestServer();

  int Port() const { return port_; }
  // The server's process, for benchmarks that read its CPU time.
  pid_t Pid() const { return pid_; }
  // Stops the server and waits for it; returns its exit status (or -1 when it did not exit cleanly).
  int Stop();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Path of the server binary the tests were built with.
std::string TdsServerBinary();

}  // namespace quarrow::test
