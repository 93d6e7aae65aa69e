#include "db/USSHForwarder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/server.h>  // ssh_send_keepalive, which clients may send too
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/ULog.h"
#include "db/SshHandles.h"
#include "db/USSHClient.h"

namespace quarrow {

namespace {

constexpr int kPortsToTry = 20;
constexpr size_t kChunk = 64 * 1024;
// A quiet tunnel asks the server for an answer this often, so that a dead server shows.
constexpr auto kKeepAliveAfter = std::chrono::seconds(15);
constexpr int kPollMs = 1000;

bool SessionAlive(ssh_session session) {
  return ssh_is_connected(session) != 0 && (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}

}  // namespace

UniqueFd ListenOnLocalPort(int& port) {
  for (int tried = 0; tried < kPortsToTry && port > 0 && port <= 65535; ++tried, ++port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) break;
    // A port whose earlier connections are still in TIME_WAIT is free for a new listener.
    const int on = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd.get(), SOMAXCONN) == 0) {
      return fd;
    }
  }
  throw std::runtime_error("Can not use SSH tunneling: bing listen port error.");
}

// One local connection and the channel that carries it.
struct TSSHForwarder::Link {
  Link(UniqueFd s, SshChannelPtr c) : socket(std::move(s)), channel(std::move(c)) {}

  UniqueFd socket;
  SshChannelPtr channel;
  std::string toClient;  // read from the channel, not yet taken by the client
  size_t toClientAt = 0;
  bool clientEnded = false;   // the client sends no more; the channel has had its EOF
  bool channelEnded = false;  // the server sends no more
  bool shutDown = false;      // the client has been told so
  bool broken = false;

  bool Pending() const { return toClientAt < toClient.size(); }
  bool Done() const { return broken || (clientEnded && channelEnded && !Pending()); }
  // Whether reading this channel also reads the SSH socket (libssh reads it only for an empty channel).
  bool Reads() const { return !broken && !Pending() && !channelEnded; }

  // Sends what it can without waiting and keeps the rest.
  void Send(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(socket.get(), data, size, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        toClient.assign(data, size);
        toClientAt = 0;
        return;
      } else {
        broken = true;
        return;
      }
    }
    toClient.clear();
    toClientAt = 0;
  }

  void SendPending() {
    std::string rest = toClient.substr(toClientAt);
    Send(rest.data(), rest.size());
  }
};

TSSHForwarder::TSSHForwarder(TSSHClient& client, UniqueFd listener, int localPort, std::string remoteHost,
                             int remotePort, std::string name)
    : client_(client),
      listener_(std::move(listener)),
      localPort_(localPort),
      remoteHost_(std::move(remoteHost)),
      remotePort_(remotePort),
      name_(std::move(name)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("Can not start the SSH tunnel: ") + std::strerror(errno));
  }
  wakeRead_ = UniqueFd(ends[0]);
  wakeWrite_ = UniqueFd(ends[1]);
  thread_ = std::thread(&TSSHForwarder::Run, this);
}

TSSHForwarder::~TSSHForwarder() { Stop(); }

void TSSHForwarder::Stop() {
  if (!thread_.joinable()) return;
  const char wake = 1;
  [[maybe_unused]] ssize_t written = ::write(wakeWrite_.get(), &wake, 1);
  thread_.join();
}

std::string TSSHForwarder::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

void TSSHForwarder::Note(std::string problem, bool lost) {
  {
    std::lock_guard lock(mutex_);
    problem_ = problem;
  }
  if (lost) {
    lost_.store(true);
    // Beside the run's own lines (log file and standard error), before the failures it causes.
    TLog::GetLogger("cmdline").Error("SSH tunnel " + name_ + " lost: " + problem);
  }
}

void TSSHForwarder::Run() {
  ssh_session session = client_.Session();
  const int sshFd = ssh_get_fd(session);
  std::vector<std::unique_ptr<Link>> links;
  std::vector<char> buffer(kChunk);
  std::vector<pollfd> fds;
  auto lastTraffic = std::chrono::steady_clock::now();
  while (true) {
    // Server to clients: what the channels hold, as far as each client takes it without waiting.
    for (auto& link : links) {
      if (link->Pending()) link->SendPending();
      while (link->Reads()) {
        const int n = ssh_channel_read_nonblocking(link->channel.get(), buffer.data(), kChunk, 0);
        if (n > 0) {
          link->Send(buffer.data(), static_cast<size_t>(n));
          lastTraffic = std::chrono::steady_clock::now();
        } else if (n == SSH_EOF || (n == 0 && ssh_channel_is_eof(link->channel.get()) != 0)) {
          link->channelEnded = true;
        } else if (n == 0) {
          break;
        } else {
          link->broken = true;
        }
      }
    }
    // A lost session shows here first as channels that fail or end. The loss is noted and logged
    // before any connection it ends is shut or closed, so that whoever sees a connection end finds
    // the loss already told.
    if (!SessionAlive(session)) {
      Note(ssh_get_error(session), true);
      break;
    }
    for (auto& link : links) {
      if (link->channelEnded && !link->Pending() && !link->shutDown) {
        ::shutdown(link->socket.get(), SHUT_WR);
        link->shutDown = true;
      }
    }
    std::erase_if(links, [](const std::unique_ptr<Link>& link) { return link->Done(); });

    fds.clear();
    fds.push_back({wakeRead_.get(), POLLIN, 0});
    fds.push_back({listener_.get(), POLLIN, 0});
    // With nothing to read the SSH socket for, it is watched for errors only, so that packets
    // waiting for a busy client do not wake the loop again and again.
    const bool channelsRead = std::any_of(links.begin(), links.end(), [](auto& l) { return l->Reads(); });
    fds.push_back({sshFd, static_cast<short>(links.empty() || channelsRead ? POLLIN : 0), 0});
    for (auto& link : links) {
      short events = 0;
      if (!link->clientEnded && ssh_channel_window_size(link->channel.get()) > 0) events |= POLLIN;
      if (link->Pending()) events |= POLLOUT;
      fds.push_back({link->socket.get(), events, 0});
    }
    if (::poll(fds.data(), fds.size(), kPollMs) < 0) {
      if (errno == EINTR) continue;
      Note(std::string("poll: ") + std::strerror(errno), true);
      break;
    }
    if (fds[0].revents != 0) break;

    // Clients to server, never more than the channel's window, so that writing does not wait.
    for (size_t i = 0; i < links.size(); ++i) {
      Link& link = *links[i];
      if ((fds[3 + i].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || link.clientEnded) continue;
      const size_t window = ssh_channel_window_size(link.channel.get());
      if (window == 0) {
        // A client gone for good (hang-up or error, which poll reports unasked) is let go rather
        // than watched until the window opens.
        if ((fds[3 + i].revents & POLLIN) == 0) link.broken = true;
        continue;
      }
      const ssize_t n = ::recv(link.socket.get(), buffer.data(), std::min(kChunk, window), 0);
      if (n > 0) {
        if (ssh_channel_write(link.channel.get(), buffer.data(), static_cast<uint32_t>(n)) != n) link.broken = true;
        lastTraffic = std::chrono::steady_clock::now();
      } else if (n == 0) {
        link.clientEnded = true;
        ssh_channel_send_eof(link.channel.get());
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        link.broken = true;
      }
    }

    if ((fds[1].revents & POLLIN) != 0) {
      while (true) {
        UniqueFd accepted(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!accepted) break;
        std::string error;
        SshChannelPtr channel = client_.OpenForward(remoteHost_, remotePort_, localPort_, error);
        if (!channel) {
          // The refused connection is closed, which its user sees as a failed logon.
          Note("the SSH server could not open a connection to " + remoteHost_ + ":" + std::to_string(remotePort_) +
                   ": " + error,
               false);
          continue;
        }
        links.push_back(std::make_unique<Link>(std::move(accepted), std::move(channel)));
      }
    }

    const auto now = std::chrono::steady_clock::now();
    // With no channel to read them, the server's packets (its own keep-alive requests among them)
    // and socket errors are read by a keep-alive round trip.
    if ((fds[2].revents != 0 && !channelsRead) || now - lastTraffic >= kKeepAliveAfter) {
      ssh_send_keepalive(session);
      lastTraffic = now;
    }
  }
  // The local connections close at once, so their users see the end instead of waiting.
  links.clear();
  listener_.Reset();
}

}  // namespace quarrow
