/*
 * Runs other programs with posix_spawnp from an argument vector, either on this process's own
 * standard streams or wired to three pipes. RunProgram creates the pipes, has the spawn copy the
 * child's ends onto descriptors 0 to 2, and closes those ends here. It then polls, feeding `input`
 * through a non-blocking write end while it drains standard output and error until both close, and
 * reaps the child last. SpawnAttributes resets SIGPIPE for the child, and WriteWithoutSigpipe
 * keeps a broken input pipe from signalling this process. WaitForExit turns the wait status into
 * one shell-style number for both run functions.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/TextUtil.h"
#include "platform/UniqueFd.h"

// Passed to posix_spawnp, so the child inherits this process's environment.
extern char** environ;

namespace quarrow {

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Pipe MakePipe() {
  int fds[2];
  // Both ends are close-on-exec; the child keeps only the copies that dup2 places on 0 to 2,
  // because dup2 clears that flag on the new descriptor.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("Cannot create a pipe: ") + std::strerror(errno));
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Owns the spawn attributes for the lifetime of one spawn.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  // The copy is made in the child just before the exec, so `to` is the descriptor the program
  // sees.
  void Duplicate(int from, int to) { ::posix_spawn_file_actions_adddup2(&actions_, from, to); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Children start with SIGPIPE at its default, whatever this process chose for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Writes to a pipe whose reader may be gone: the error comes back as EPIPE instead of a SIGPIPE
// ending this process, whatever it has chosen for SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was already pending is left alone, so it is still delivered when the old mask
  // comes back; only the signal this write raises is consumed.
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old;
  // A write to a pipe with no reader sends SIGPIPE to the writing thread; blocked, it stays
  // pending instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  const ssize_t n = ::write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !alreadyPending) {
    const timespec none = {0, 0};
    // A zero timeout takes the pending signal without waiting; the loop repeats only when
    // interrupted.
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Restored because the mask and wait calls may change errno, and callers test it after the
  // write.
  errno = error;
  return n;
}

pid_t Spawn(const std::vector<std::string>& argv, FileActions* actions) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  std::vector<char*> args;
  // The pointers refer into `argv`'s strings, which outlive the spawn call; the trailing nullptr
  // ends the list.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const SpawnAttributes attributes;
  const int error =
      ::posix_spawnp(&pid, args[0], actions != nullptr ? actions->get() : nullptr, attributes.get(), args.data(), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (error != 0) throw std::runtime_error("Cannot run " + argv[0] + ": " + std::strerror(error));
  return pid;
}

// Retries waitpid when interrupted; any other waitpid failure, or a status that is neither an exit
// nor a signal, gives 127. A child killed by signal 9 gives 137.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, std::string_view input) {
  Pipe in = MakePipe();
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  FileActions actions;
  actions.Duplicate(in.read.get(), 0);
  actions.Duplicate(out.write.get(), 1);
  actions.Duplicate(err.write.get(), 2);
  const pid_t pid = Spawn(argv, &actions);
  // This process's copies of the child's ends must go: while this process holds a write end,
  // reading output never sees end of file, and while it holds the read end, writing input never
  // fails when the child quits.
  in.read.Reset();
  out.write.Reset();
  err.write.Reset();
  // A program that stops reading early must not hold this one up.
  ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
  ProgramResult result;
  size_t written = 0;
  // Empty input closes the child's standard input at once, so its first read sees end of file, and
  // the write end never joins the poll.
  if (input.empty()) in.write.Reset();
  // Ends when both output pipes have closed; an input end still open is closed after the loop.
  while (out.read || err.read) {
    pollfd fds[3];
    nfds_t count = 0;
    // Only open descriptors are watched, so `count` stays between 0 and 3 and `fds` indexes stay
    // in range.
    auto watch = [&](const UniqueFd& fd, short events) {
      if (fd) fds[count++] = {fd.get(), events, 0};
    };
    watch(out.read, POLLIN);
    watch(err.read, POLLIN);
    watch(in.write, POLLOUT);
    // Waits with no timeout; any poll failure other than an interruption stops collecting.
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (in.write && fds[i].fd == in.write.get()) {
        const ssize_t n = WriteWithoutSigpipe(in.write.get(), input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // The input end is closed once everything is written, so the child sees end of file, or on
        // a hard error such as EPIPE. EAGAIN keeps it open for the next POLLOUT.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) in.write.Reset();
        continue;
      }
      // Any ready descriptor other than the input end is one of the two output pipes.
      UniqueFd& source = fds[i].fd == out.read.get() ? out.read : err.read;
      std::string& sink = fds[i].fd == out.read.get() ? result.output : result.errors;
      char buffer[4096];
      const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        source.Reset();
      }
    }
  }
  in.write.Reset();
  // Reaping comes after the output pipes close, so the child cannot stall on a full pipe while
  // this process waits.
  result.exitStatus = WaitForExit(pid);
  return result;
}

// No file actions: the child shares this process's standard input, output and error.
int RunProgramAttached(const std::vector<std::string>& argv) { return WaitForExit(Spawn(argv, nullptr)); }

// A name holding "/" is tested as a path. Otherwise each folder of PATH is tried, or
// "/usr/bin:/bin" when PATH is unset. A folder that comes back empty is tried as the current
// folder, so "tar" there is tested as "./tar".
bool ProgramExists(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  for (const std::string& folder : SplitString(path != nullptr ? path : "/usr/bin:/bin", ":")) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace quarrow
