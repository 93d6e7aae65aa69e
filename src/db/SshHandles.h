#pragma once
// Owning handles of the libssh objects the tunnel uses.
#include <libssh/libssh.h>

#include <memory>

namespace quarrow {

struct SshSessionFree {
  void operator()(ssh_session session) const { ssh_free(session); }
};
using SshSessionPtr = std::unique_ptr<ssh_session_struct, SshSessionFree>;

// Closing sends EOF and CLOSE to the server when the channel is still open.
struct SshChannelFree {
  void operator()(ssh_channel channel) const {
    if (ssh_channel_is_open(channel) != 0) ssh_channel_close(channel);
    ssh_channel_free(channel);
  }
};
using SshChannelPtr = std::unique_ptr<ssh_channel_struct, SshChannelFree>;

struct SshKeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SshKeyPtr = std::unique_ptr<ssh_key_struct, SshKeyFree>;

// Texts libssh allocates (fingerprints, base64 keys).
struct SshTextFree {
  void operator()(char* text) const { ssh_string_free_char(text); }
};
using SshTextPtr = std::unique_ptr<char, SshTextFree>;

}  // namespace quarrow
