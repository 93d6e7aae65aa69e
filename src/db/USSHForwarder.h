#pragma once
// Carries every connection made to a tunnel's local port over an SSH channel of its own to the
// database server. One thread polls the listening socket, the local connections and the SSH
// session, so the libssh session is used by that thread alone while it runs. When the SSH session
// is lost, the local connections are closed (their users see a closed connection, not a hang) and
// new ones are refused.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/UniqueFd.h"

namespace quarrow {

class TSSHClient;

// A listening socket on 127.0.0.1 at `port` or, when that is taken, the next of 20 ports; `port`
// moves up by one for each port taken. Raises "Can not use SSH tunneling: bing listen port error."
UniqueFd ListenOnLocalPort(int& port);

class TSSHForwarder {
 public:
  // `client` is connected and stays alive, untouched by other threads, until Stop has returned.
  // `name` says which tunnel this is in the log line of a loss.
  TSSHForwarder(TSSHClient& client, UniqueFd listener, int localPort, std::string remoteHost, int remotePort,
                std::string name);
  TSSHForwarder(const TSSHForwarder&) = delete;
  TSSHForwarder& operator=(const TSSHForwarder&) = delete;
  ~TSSHForwarder();

  // Closes the local connections and their channels and ends the thread.
  void Stop();
  bool Lost() const { return lost_.load(); }
  // Why the tunnel was lost, else why the last connection could not be carried; empty when neither.
  std::string Problem() const;

 private:
  struct Link;
  void Run();
  void Note(std::string problem, bool lost);

  TSSHClient& client_;
  UniqueFd listener_;
  const int localPort_;
  const std::string remoteHost_;
  const int remotePort_;
  const std::string name_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  std::atomic<bool> lost_{false};
  mutable std::mutex mutex_;  // guards problem_
  std::string problem_;
  std::thread thread_;
};

}  // namespace quarrow
