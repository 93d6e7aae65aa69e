#include "support/TdsTestServer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace quarrow::test {

std::string TdsServerBinary() {
#ifdef QUARROW_TDS_SERVER
  return QUARROW_TDS_SERVER;
#else
  return "quarrow-tds-test-server";
#endif
}

TdsTestServer::TdsTestServer(std::vector<std::string> extraArgs) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::string binary = TdsServerBinary();
  std::vector<std::string> args{binary, "--port", "0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A test process that dies (an abort in a driver, say) takes its server with it: an orphaned
    // server would hold the test's output open, and the test runner would wait for it for ever.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line is "port=N".
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  if (line.rfind("port=", 0) != 0) {
    Stop();
    throw std::runtime_error("TDS test server did not start (" + binary + "): " + line);
  }
  port_ = std::stoi(line.substr(5));
}

int TdsTestServer::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TdsTestServer::~TdsTestServer() { Stop(); }

}  // namespace quarrow::test
