/*
 * Opens a libssh session, checks the server's host key, then logs the user on. Connect sets the
 * session options and connects, then calls CheckHostKey and Authenticate in that order. Only after
 * both succeed does it set the socket's send time-out and keep-alive. If connecting, the key check
 * or the logon fails, the session is freed before a std::runtime_error naming the server is
 * raised. OpenForward opens forward channels on the connected session and reports failure through
 * its out parameter instead of throwing.
 */
#include "db/USSHClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <stdexcept>

#include "db/USSHKeyStorage.h"
#include "platform/Folders.h"

namespace quarrow {

namespace {

// A dead network shows on the SSH socket within this time of unanswered sending, instead of the
// minutes TCP retries by default.
constexpr unsigned kUnackedLimitMs = 30000;
// Rounds of keyboard-interactive questions answered with the password before giving up.
constexpr int kKeyboardInteractiveRounds = 5;

// Text for messages, e.g. HostName "gate" and Port 2222 give "gate:2222".
std::string HostPort(const TSSHLogon& logon) { return logon.HostName + ":" + std::to_string(logon.Port); }

template <typename T>
void SetOption(ssh_session session, ssh_options_e option, const T* value, const char* what) {
  // A rejected option becomes an exception with `what` and libssh's error text; the session is
  // left as it is.
  if (ssh_options_set(session, option, value) != SSH_OK) {
    throw std::runtime_error(std::string("Can not set the SSH ") + what + ": " + ssh_get_error(session));
  }
}

// Unattended runs must never stop at a passphrase prompt on the terminal.
int RefusePrompt(const char*, char*, size_t, int, int, void*) { return -1; }

// Reads back the user libssh will log on as, for the refusal messages; empty when libssh gives
// none.
std::string SessionUser(ssh_session session) {
  char* user = nullptr;
  if (ssh_options_get(session, SSH_OPTIONS_USER, &user) != SSH_OK || user == nullptr) return {};
  // libssh hands over an allocated copy; the returned std::string is built from it before
  // SshTextPtr frees it.
  SshTextPtr owned(user);
  return user;
}

// The server asks its questions (usually just "Password:"); each hidden one gets the password.
int KeyboardInteractive(ssh_session session, const std::string& password) {
  // SSH_AUTH_INFO means the server has questions waiting; any other result ends the exchange at
  // once.
  int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  // At most kKeyboardInteractiveRounds (5) rounds; a server still asking after the fifth round
  // counts as a refusal at the return.
  for (int round = 0; rc == SSH_AUTH_INFO && round < kKeyboardInteractiveRounds; ++round) {
    const int prompts = ssh_userauth_kbdint_getnprompts(session);
    for (int i = 0; i < prompts; ++i) {
      char echo = 0;
      ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
      // A prompt the server wants echoed gets an empty answer; only hidden prompts get the
      // password.
      ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), echo != 0 ? "" : password.c_str());
    }
    rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  }
  // A leftover INFO is reported as DENIED, so Authenticate gives the "did not accept" message
  // rather than a generic failure.
  return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
}

}  // namespace

void TSSHClient::Connect(const TSSHLogon& logon, const TSSHKeyStorage& keys, const TSSHHostKeyConfirm& confirm) {
  // Connecting again first drops any earlier session.
  Disconnect();
  if (logon.HostName.empty()) throw std::runtime_error("No SSH host is given.");
  session_.reset(ssh_new());
  if (!session_) throw std::runtime_error("Can not create an SSH session");
  ssh_session session = session_.get();
  // ssh_options_set takes each value by address, so every value lives in a named local of the type
  // its option expects (a long for the time-out).
  const int noLog = SSH_LOG_NOLOG;
  const int port = logon.Port;
  const long timeout = logon.TimeoutSeconds;
  const int noDelay = 1;
  const bool noConfig = false;
  // $HOME/.ssh (libssh would take the password database's home), for the default keys.
  const std::string sshDir = HomeFolder() + "/.ssh";
  SetOption(session, SSH_OPTIONS_LOG_VERBOSITY, &noLog, "log level");
  SetOption(session, SSH_OPTIONS_HOST, logon.HostName.c_str(), "host");
  SetOption(session, SSH_OPTIONS_PORT, &port, "port");
  // With no user name the option stays unset and libssh uses its own default.
  if (!logon.UserName.empty()) SetOption(session, SSH_OPTIONS_USER, logon.UserName.c_str(), "user");
  SetOption(session, SSH_OPTIONS_TIMEOUT, &timeout, "time-out");
  // Database requests are small and answered one by one: no waiting to fill packets.
  SetOption(session, SSH_OPTIONS_NODELAY, &noDelay, "no-delay option");
  // The session's settings are used as given, whatever ~/.ssh/config says.
  SetOption(session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig, "config option");
  SetOption(session, SSH_OPTIONS_SSH_DIR, sshDir.c_str(), "folder");
  // Makes libssh ask for the key type the user's file already knows for this host.
  SetOption(session, SSH_OPTIONS_KNOWNHOSTS, keys.UserFile().c_str(), "known hosts file");
  if (ssh_connect(session) != SSH_OK) {
    // The error text is copied before session_.reset frees the session that holds it.
    const std::string reason = ssh_get_error(session);
    session_.reset();
    throw std::runtime_error("Can not connect to SSH server " + HostPort(logon) + ": " + reason);
  }
  try {
    // The host key is checked before Authenticate sends any password or key.
    CheckHostKey(logon, keys, confirm);
    Authenticate(logon);
  } catch (...) {
    // Closes and frees the half-opened session before the same exception goes on to the caller.
    Disconnect();
    throw;
  }
  const int fd = ssh_get_fd(session);
  const unsigned unacked = kUnackedLimitMs;
  const int on = 1;
  // The results of setsockopt are not checked, so a socket that refuses either option still gives
  // a working session.
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacked, sizeof unacked);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

// Known keys pass. A changed key is always refused. An unknown key is refused without `confirm` or
// when `confirm` answers false, and it is stored through keys.Accept only after `confirm` answers
// true.
void TSSHClient::CheckHostKey(const TSSHLogon& logon, const TSSHKeyStorage& keys, const TSSHHostKeyConfirm& confirm) {
  ssh_session session = session_.get();
  std::string changedIn;
  const TSSHHostKeyState state = keys.Check(session, changedIn);
  if (state == TSSHHostKeyState::Known) return;
  const TSSHHostKeyFacts facts = ServerKeyFacts(session);
  if (state == TSSHHostKeyState::Changed) {
    throw std::runtime_error(ChangedHostKeyMessage(logon.HostName, logon.Port, facts, changedIn));
  }
  if (!confirm) throw std::runtime_error(UnknownHostKeyMessage(logon.HostName, logon.Port, facts, keys));
  if (!confirm(UnknownHostKeyQuestion(facts))) {
    throw std::runtime_error("The host key " + facts.Fingerprint + " of SSH server " + HostPort(logon) +
                             " was not accepted.");
  }
  keys.Accept(session);
}

// The method comes from AuthenticationKind. Any kind other than PublicKey or Password,
// kSSHAuthAgent among them, takes the automatic agent and ~/.ssh path. `offered` names what was
// tried, for the messages.
void TSSHClient::Authenticate(const TSSHLogon& logon) {
  ssh_session session = session_.get();
  int rc = SSH_AUTH_DENIED;
  std::string offered;
  if (logon.AuthenticationKind == kSSHAuthPublicKey) {
    ssh_key raw = nullptr;
    // The passphrase is given directly and RefusePrompt turns down any prompt, so a missing or
    // wrong passphrase fails the import instead of waiting on the terminal.
    const int read = ssh_pki_import_privkey_file(logon.KeyFile.c_str(), logon.Passphrase.c_str(), RefusePrompt,
                                                 nullptr, &raw);
    // Owned at once, so the key is freed on every throw below.
    SshKeyPtr key(raw);
    if (read == SSH_EOF) {
      throw std::runtime_error("The SSH key file \"" + logon.KeyFile + "\" does not exist or can not be read.");
    }
    if (read != SSH_OK) {
      throw std::runtime_error("The SSH key file \"" + logon.KeyFile + "\" can not be opened: " +
                               (logon.Passphrase.empty() ? "it needs a passphrase, or it holds no private key."
                                                         : "wrong passphrase, or it holds no private key."));
    }
    rc = ssh_userauth_publickey(session, nullptr, key.get());
    offered = "the key in \"" + logon.KeyFile + "\"";
  } else if (logon.AuthenticationKind == kSSHAuthPassword) {
    rc = ssh_userauth_password(session, nullptr, logon.Password.c_str());
    // Keyboard-interactive is tried only when the password was refused and the server lists that
    // method.
    if (rc == SSH_AUTH_DENIED && (ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_INTERACTIVE) != 0) {
      rc = KeyboardInteractive(session, logon.Password);
    }
    offered = "the password";
  } else {
    // Passphrase is offered for the keys found in ~/.ssh.
    rc = ssh_userauth_publickey_auto(session, nullptr, logon.Passphrase.c_str());
    offered = "any key of the SSH agent or of ~/.ssh";
  }
  switch (rc) {
    case SSH_AUTH_SUCCESS:
      return;
    // The key or password was accepted, but the server requires another method, which this client
    // does not attempt.
    case SSH_AUTH_PARTIAL:
      throw std::runtime_error("SSH server " + HostPort(logon) + " accepted " + offered + " for user " +
                               SessionUser(session) + " but asks for a further authentication as well.");
    case SSH_AUTH_DENIED:
      throw std::runtime_error("SSH server " + HostPort(logon) + " did not accept " + offered + " for user " +
                               SessionUser(session) + ".");
    // Any other result, such as SSH_AUTH_ERROR, is reported with libssh's own error text.
    default:
      throw std::runtime_error("SSH authentication at " + HostPort(logon) + " failed: " + ssh_get_error(session));
  }
}

// Does nothing without a session. It sends a disconnect only while still connected, then frees the
// session.
void TSSHClient::Disconnect() {
  if (!session_) return;
  if (ssh_is_connected(session_.get()) != 0) ssh_disconnect(session_.get());
  session_.reset();
}

// Needs a connected session. On failure the SshChannelPtr frees the unopened channel and `error`
// holds the reason.
SshChannelPtr TSSHClient::OpenForward(const std::string& host, int port, int originPort, std::string& error) {
  ssh_session session = session_.get();
  SshChannelPtr channel(ssh_channel_new(session));
  if (!channel) {
    error = ssh_get_error(session);
    return nullptr;
  }
  if (ssh_channel_open_forward(channel.get(), host.c_str(), port, "127.0.0.1", originPort) != SSH_OK) {
    error = ssh_get_error(session);
    return nullptr;
  }
  return channel;
}

}  // namespace quarrow
