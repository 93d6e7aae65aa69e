// quarrow-tds-test-server: a TDS 7.4 server with SQL Server semantics over SQLite, for tests,
// benchmarks and the sample conversion. Listens on 127.0.0.1 only.
#include <malloc.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "Connection.h"
#include "Server.h"

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

int Usage() {
  std::cerr << "usage: quarrow-tds-test-server [--port N] [--data DIR] [--user NAME] [--password PW]\n"
               "                              [--deadlock-after N] [--max-connections N]\n"
               "  --port 0 picks a free port and prints port=N first on standard output.\n"
               "  Without --data the databases live in memory and vanish at exit.\n"
               "  Default login: sa / Quarrow-Test-1\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // No allocation statistics: they take a global lock on every allocation of every session.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // Bulk loads allocate and free a batch's rows over and over: keep freed memory for the next
  // batch instead of handing it back to the system and faulting it in again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  tds::ServerConfig config;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "missing value for " << arg << "\n";
        std::exit(Usage());
      }
      return argv[++i];
    };
    if (arg == "--port") {
      config.port = std::atoi(next().c_str());
    } else if (arg == "--data") {
      config.dataDir = next();
    } else if (arg == "--user") {
      config.user = next();
    } else if (arg == "--password") {
      config.password = next();
    } else if (arg == "--max-connections") {
      config.maxConnections = std::atoi(next().c_str());
    } else if (arg == "--deadlock-after") {
      config.deadlockAfter = std::atol(next().c_str());
    } else {
      return Usage();
    }
  }
  bool temporaryData = config.dataDir.empty();
  if (temporaryData) {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/quarrow-tds-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    config.dataDir = pattern;
  } else {
    std::filesystem::create_directories(config.dataDir);
  }

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(config.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0) {
    std::perror("bind");
    return 1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::cout << "port=" << ntohs(address.sin_port) << std::endl;

  struct sigaction action{};
  action.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  {
    // Connection threads are detached and may still run at exit, so the state is never destroyed;
    // the process ends with _Exit below.
    static tds::ServerState& state = *new tds::ServerState(config);
    if (config.deadlockAfter > 0) state.ArmDeadlock(config.deadlockAfter);
    while (!gStop.load()) {
      pollfd pfd{listener, POLLIN, 0};
      if (::poll(&pfd, 1, 200) <= 0) continue;
      int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      // Connections run detached; each owns its socket and session.
      std::thread([client] {
        tds::Connection connection(client, state);
        connection.Serve();
      }).detach();
    }
    ::close(listener);
  }
  if (temporaryData) {
    std::error_code ignored;
    std::filesystem::remove_all(config.dataDir, ignored);
  }
  // Detached connection threads end with the process.
  std::_Exit(0);
}
