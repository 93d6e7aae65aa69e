#include "db/USSHKeyStorage.h"

#include <nettle/base64.h>

#include <cstdint>
#include <stdexcept>

#include "db/SshHandles.h"
#include "platform/Folders.h"

namespace quarrow {

namespace {

void SetKnownHostsFile(ssh_session session, const std::string& file) {
  if (ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, file.c_str()) != SSH_OK) {
    throw std::runtime_error("Can not use the known hosts file \"" + file + "\": " + ssh_get_error(session));
  }
}

TSSHHostKeyState StateIn(ssh_session session, const std::string& file) {
  SetKnownHostsFile(session, file);
  switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
      return TSSHHostKeyState::Known;
    // OTHER: the file keeps a key of another type for the host, which OpenSSH treats as a change too.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      return TSSHHostKeyState::Changed;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      return TSSHHostKeyState::Unknown;
    case SSH_KNOWN_HOSTS_ERROR:
      break;
  }
  throw std::runtime_error("Can not check the SSH host key against \"" + file + "\": " + ssh_get_error(session));
}

SshKeyPtr ServerKey(ssh_session session) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) {
    throw std::runtime_error(std::string("The SSH server sent no host key: ") + ssh_get_error(session));
  }
  return SshKeyPtr(key);
}

// Bits of the first number (RSA: e then n; DSA: p first) in an OpenSSH public key blob.
int BlobNumberBits(const ssh_key key, int numberIndex) {
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return 0;
  SshTextPtr text(base64);
  const size_t inLength = std::char_traits<char>::length(base64);
  std::string blob(BASE64_DECODE_LENGTH(inLength), '\0');
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  size_t length = blob.size();
  if (base64_decode_update(&ctx, &length, reinterpret_cast<uint8_t*>(blob.data()), inLength, base64) == 0 ||
      base64_decode_final(&ctx) == 0) {
    return 0;
  }
  blob.resize(length);
  size_t at = 0;
  auto nextField = [&](std::string_view& field) {
    if (blob.size() - at < 4) return false;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<uint8_t>(blob[at + i]);
    at += 4;
    if (blob.size() - at < size) return false;
    field = std::string_view(blob).substr(at, size);
    at += size;
    return true;
  };
  std::string_view field;
  for (int i = 0; i <= numberIndex + 1; ++i) {  // the type name, then the numbers
    if (!nextField(field)) return 0;
  }
  size_t first = 0;
  while (first < field.size() && field[first] == '\0') ++first;
  if (first == field.size()) return 0;
  int bits = static_cast<int>((field.size() - first) * 8);
  for (auto top = static_cast<uint8_t>(field[first]); (top & 0x80) == 0; top = static_cast<uint8_t>(top << 1)) --bits;
  return bits;
}

int KeyBits(const ssh_key key) {
  switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519:
    case SSH_KEYTYPE_SK_ED25519:
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_SK_ECDSA:
      return 256;
    case SSH_KEYTYPE_ECDSA_P384:
      return 384;
    case SSH_KEYTYPE_ECDSA_P521:
      return 521;
    case SSH_KEYTYPE_RSA:
      return BlobNumberBits(key, 1);
    case SSH_KEYTYPE_DSS:
      return BlobNumberBits(key, 0);
    default:
      return 0;
  }
}

std::string HostPort(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// How OpenSSH tools name the host: "[host]:port" unless the port is 22.
std::string KnownHostsName(const std::string& host, int port) {
  return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

std::string PortOption(int port) { return port == 22 ? "" : "-p " + std::to_string(port) + " "; }

}  // namespace

TSSHKeyStorage::TSSHKeyStorage()
    : userFile_(HomeFolder() + "/.ssh/known_hosts"), ownFile_(AppDataFolder("Quarrow") + "known_hosts") {}

// Another key for the host in any file refuses the server, even when the other file holds its key:
// the stale entry is for the user to remove, knowing why.
TSSHHostKeyState TSSHKeyStorage::Check(ssh_session session, std::string& changedIn) const {
  TSSHHostKeyState state = TSSHHostKeyState::Unknown;
  for (const std::string* file : {&userFile_, &ownFile_}) {
    const TSSHHostKeyState inFile = StateIn(session, *file);
    if (inFile == TSSHHostKeyState::Changed) {
      changedIn = *file;
      return inFile;
    }
    if (inFile == TSSHHostKeyState::Known) state = inFile;
  }
  return state;
}

void TSSHKeyStorage::Accept(ssh_session session) const {
  SetKnownHostsFile(session, ownFile_);
  if (ssh_session_update_known_hosts(session) != SSH_OK) {
    throw std::runtime_error("Can not store the SSH host key in \"" + ownFile_ + "\": " + ssh_get_error(session));
  }
}

TSSHHostKeyFacts ServerKeyFacts(ssh_session session) {
  SshKeyPtr key = ServerKey(session);
  TSSHHostKeyFacts facts;
  const char* type = ssh_key_type_to_char(ssh_key_type(key.get()));
  facts.Type = type != nullptr ? type : "unknown";
  facts.Bits = KeyBits(key.get());
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == SSH_OK) {
    SshTextPtr fingerprint(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength));
    ssh_clean_pubkey_hash(&hash);
    if (fingerprint) facts.Fingerprint = fingerprint.get();
  }
  return facts;
}

std::string UnknownHostKeyQuestion(const TSSHHostKeyFacts& key) {
  return "The authenticity of server can not be verified.\nFingerprint for the key received from server: " +
         key.Fingerprint + ".\nKey length: " + std::to_string(key.Bits) +
         " bits.\nAre you sure you want to continue connecting?";
}

std::string UnknownHostKeyMessage(const std::string& host, int port, const TSSHHostKeyFacts& key,
                                  const TSSHKeyStorage& storage) {
  return "The authenticity of SSH server " + HostPort(host, port) + " can not be verified: no known_hosts file holds its " +
         key.Type + " key " + key.Fingerprint + " (looked in " + storage.UserFile() + " and " + storage.OwnFile() +
         "). If that is the server's fingerprint, accept the key by connecting once with \"ssh " + PortOption(port) +
         host + "\", or add it with \"ssh-keyscan " + PortOption(port) + host +
         " >> ~/.ssh/known_hosts\", then log on again.";
}

std::string ChangedHostKeyMessage(const std::string& host, int port, const TSSHHostKeyFacts& key,
                                  const std::string& file) {
  return "The host key of SSH server " + HostPort(host, port) + " has changed: it now shows the " + key.Type + " key " +
         key.Fingerprint + ", unlike the key kept for it in " + file +
         ". Someone may be intercepting the connection, so it is refused. If the server's key was changed on "
         "purpose, remove the old key with \"ssh-keygen -f " + file + " -R '" + KnownHostsName(host, port) +
         "'\" and log on again.";
}

}  // namespace quarrow
