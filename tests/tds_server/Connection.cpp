#include "Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Utf.h"

namespace tds {

namespace {

constexpr uint8_t kPacketSqlBatch = 1;
constexpr uint8_t kPacketRpc = 3;
constexpr uint8_t kPacketReply = 4;
constexpr uint8_t kPacketAttention = 6;
constexpr uint8_t kPacketBulk = 7;
constexpr uint8_t kPacketLogin7 = 16;
constexpr uint8_t kPacketPrelogin = 18;
constexpr size_t kMaxMessage = 512u << 20;

void WriteFully(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ProtocolError("send failed");
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// Procedures by the ids RPC requests may use instead of names.
std::string ProcById(uint16_t id) {
  switch (id) {
    case 10: return "sp_executesql";
    case 11: return "sp_prepare";
    case 12: return "sp_execute";
    case 13: return "sp_prepexec";
    case 15: return "sp_unprepare";
    default: return "sp_unknown_" + std::to_string(id);
  }
}

}  // namespace

Connection::Connection(int fd, ServerState& server) : fd_(fd), server_(server) {}

Connection::~Connection() {
  if (counted_) server_.LeaveConnection();
  ::close(fd_);
}

bool Connection::Buffer(size_t count) {
  if (inEnd_ - inPos_ >= count) return true;
  // Unread bytes move to the front; the buffer grows to hold a whole packet.
  if (inPos_ > 0) {
    std::memmove(in_.data(), in_.data() + inPos_, inEnd_ - inPos_);
    inEnd_ -= inPos_;
    inPos_ = 0;
  }
  constexpr size_t kReadAhead = 64 * 1024;
  if (in_.size() < std::max(count, kReadAhead)) in_.resize(std::max(count, kReadAhead));
  while (inEnd_ < count) {
    ssize_t n = ::recv(fd_, in_.data() + inEnd_, in_.size() - inEnd_, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    inEnd_ += static_cast<size_t>(n);
  }
  return true;
}

bool Connection::ReadMessage(uint8_t& type, std::string& payload) {
  payload.clear();
  while (true) {
    if (!Buffer(8)) return false;
    const char* header = in_.data() + inPos_;
    type = static_cast<uint8_t>(header[0]);
    uint8_t status = static_cast<uint8_t>(header[1]);
    size_t length = (static_cast<uint8_t>(header[2]) << 8) | static_cast<uint8_t>(header[3]);
    if (length < 8) throw ProtocolError("packet length below header size");
    size_t body = length - 8;
    if (payload.size() + body > kMaxMessage) throw ProtocolError("message too large");
    inPos_ += 8;
    if (!Buffer(body)) return false;
    payload.append(in_.data() + inPos_, body);
    inPos_ += body;
    if (status & 0x01) return true;
  }
}

void Connection::SendPackets(bool final) {
  std::string& buffer = out_.Buffer();
  size_t chunk = packetSize_ - 8;
  size_t pos = 0;
  uint16_t spid = static_cast<uint16_t>(session_ ? session_->Spid() : 0);
  while (buffer.size() - pos > chunk || (final && pos < buffer.size()) || (final && buffer.empty() && pos == 0)) {
    size_t n = std::min(chunk, buffer.size() - pos);
    bool last = final && pos + n == buffer.size();
    char header[8] = {static_cast<char>(kPacketReply), static_cast<char>(last ? 1 : 0),
                      static_cast<char>((n + 8) >> 8), static_cast<char>((n + 8) & 0xFF),
                      static_cast<char>(spid >> 8), static_cast<char>(spid & 0xFF),
                      static_cast<char>(packetId_++), 0};
    std::string packet(header, 8);
    packet.append(buffer, pos, n);
    WriteFully(fd_, packet.data(), packet.size());
    pos += n;
    if (last) break;
  }
  buffer.erase(0, pos);
  if (lastDone_ != std::string::npos) lastDone_ = lastDone_ >= pos ? lastDone_ - pos : std::string::npos;
}

void Connection::Finish() {
  if (lastDone_ == std::string::npos) {
    Done(0, 0, 0);
  }
  // The response's last DONE loses its "more" bit.
  std::string& buffer = out_.Buffer();
  if (lastDone_ != std::string::npos && lastDone_ + 2 < buffer.size()) {
    uint16_t status = static_cast<uint16_t>(static_cast<uint8_t>(buffer[lastDone_ + 1]) |
                                            (static_cast<uint8_t>(buffer[lastDone_ + 2]) << 8));
    status &= static_cast<uint16_t>(~kDoneMore);
    out_.PatchU16(lastDone_ + 1, status);
  }
  SendPackets(true);
  lastDone_ = std::string::npos;
}

void Connection::Columns(const std::vector<OutColumn>& columns) {
  columns_ = columns;
  WriteColMetadata(out_, columns, version_);
}

void Connection::Row(const std::vector<Value>& values) {
  out_.U8(0xD1);
  for (size_t c = 0; c < columns_.size(); ++c) WriteColumnValue(out_, columns_[c], values[c], version_);
  if (out_.Size() > packetSize_ * 8) SendPackets(false);
}

void Connection::Done(uint16_t status, uint16_t curCmd, uint64_t rows) {
  if (session_ && session_->TranCount() > 0) status |= kDoneInXact;
  lastDone_ = out_.Size();
  out_.U8(inProc_ ? 0xFF : 0xFD);
  out_.U16(status);
  out_.U16(curCmd);
  if (version_ >= kTds72) {
    out_.U64(rows);
  } else {
    out_.U32(static_cast<uint32_t>(rows));
  }
}

void Connection::Message(uint8_t token, int number, int state, int severity, const std::string& text, int line) {
  Writer body;
  body.U32(static_cast<uint32_t>(number));
  body.U8(static_cast<uint8_t>(state));
  body.U8(static_cast<uint8_t>(severity));
  body.UsVarChar(text);
  body.BVarChar("QUARROW-TDS");
  body.BVarChar("");
  if (version_ >= kTds72) {
    body.U32(static_cast<uint32_t>(line));
  } else {
    body.U16(static_cast<uint16_t>(line));
  }
  out_.U8(token);
  out_.U16(static_cast<uint16_t>(body.Size()));
  out_.Bytes(body.Buffer());
}

void Connection::Error(const SqlError& error) {
  Message(0xAA, error.number, error.state, error.severity, error.message, error.line > 0 ? error.line : 1);
}

void Connection::Info(int number, const std::string& message) { Message(0xAB, number, 1, 0, message); }

void Connection::DatabaseChanged(const std::string& newDb, const std::string& oldDb) {
  Writer body;
  body.U8(1);
  body.BVarChar(newDb);
  body.BVarChar(oldDb);
  out_.U8(0xE3);
  out_.U16(static_cast<uint16_t>(body.Size()));
  out_.Bytes(body.Buffer());
}

void Connection::TransactionChanged(int type) {
  if (version_ < kTds72) return;  // transaction descriptors came with TDS 7.2
  Writer body;
  body.U8(static_cast<uint8_t>(type));
  if (type == 8) {
    ++transactionId_;
    body.U8(8);
    body.U64(transactionId_);
    body.U8(0);
  } else {
    body.U8(0);
    body.U8(8);
    body.U64(transactionId_);
  }
  out_.U8(0xE3);
  out_.U16(static_cast<uint16_t>(body.Size()));
  out_.Bytes(body.Buffer());
}

bool Connection::Cancelled() {
  if (attention_) return true;
  if (inPos_ < inEnd_) {
    // The next packet has been received already.
    if (static_cast<uint8_t>(in_[inPos_]) == kPacketAttention) attention_ = true;
    return attention_;
  }
  char header[8];
  ssize_t n = ::recv(fd_, header, sizeof header, MSG_PEEK | MSG_DONTWAIT);
  if (n >= 1 && static_cast<uint8_t>(header[0]) == kPacketAttention) attention_ = true;
  return attention_;
}

void Connection::HandlePrelogin(const std::string& payload) {
  // The client's options are read only to check the message is well formed.
  Reader r(payload);
  while (true) {
    uint8_t token = r.U8();
    if (token == 0xFF) break;
    uint16_t offset = r.U16BE();
    uint16_t length = r.U16BE();
    if (static_cast<size_t>(offset) + length > payload.size()) throw ProtocolError("bad prelogin option");
  }
  Writer w;
  const uint8_t tokens[] = {0, 1, 2, 3, 4};
  const uint16_t lengths[] = {6, 1, 1, 0, 1};
  uint16_t offset = 5 * 5 + 1;
  for (int k = 0; k < 5; ++k) {
    w.U8(tokens[k]);
    w.U16BE(offset);
    w.U16BE(lengths[k]);
    offset = static_cast<uint16_t>(offset + lengths[k]);
  }
  w.U8(0xFF);
  w.U8(15);  // version 15.0.2000.5
  w.U8(0);
  w.U16BE(2000);
  w.U16BE(5);
  w.U8(2);  // encryption not supported
  w.U8(0);  // instance
  w.U8(0);  // MARS off
  out_.Bytes(w.Buffer());
  SendPackets(true);
}

bool Connection::HandleLogin(const std::string& payload) {
  Reader r(payload);
  uint32_t length = r.U32();
  if (length > payload.size() || length < 36 + 58) throw ProtocolError("bad LOGIN7 length");
  uint32_t clientVersion = r.U32();
  uint32_t requestedPacket = r.U32();
  r.Skip(4 + 4 + 4);  // program version, pid, connection id
  r.Skip(4);          // option flags and type flags
  r.Skip(8);          // time zone, LCID
  auto field = [&](size_t index, bool password = false) {
    Reader f(payload);
    f.Seek(36 + index * 4);
    uint16_t offset = f.U16();
    uint16_t chars = f.U16();
    if (static_cast<size_t>(offset) + static_cast<size_t>(chars) * 2 > length) throw ProtocolError("bad LOGIN7 field");
    f.Seek(offset);
    std::string_view raw = f.Bytes(static_cast<size_t>(chars) * 2);
    if (!password) return Utf16LEToUtf8(raw);
    std::string decoded(raw);
    for (char& c : decoded) {
      auto b = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ 0xA5);
      c = static_cast<char>(((b & 0x0F) << 4) | (b >> 4));
    }
    return Utf16LEToUtf8(decoded);
  };
  std::string user = field(1);
  std::string password = field(2, true);
  std::string database = field(8);

  if (clientVersion >= kTds74) {
    version_ = kTds74;
  } else if (clientVersion == kTds73B || clientVersion == kTds73A || clientVersion == kTds72 || clientVersion == kTds71) {
    version_ = clientVersion;
  } else {
    version_ = kTds71;
    if (clientVersion < 0x71000000) {
      Message(0xAA, 18456, 1, 14, "Login failed for user '" + user + "'.");
      Done(kDoneError, 0, 0);
      Finish();
      return false;
    }
  }
  if (requestedPacket >= 512 && requestedPacket <= 32767) packetSize_ = requestedPacket;

  const ServerConfig& config = server_.Config();
  if (sqlite3_stricmp(user.c_str(), config.user.c_str()) != 0 || password != config.password) {
    Message(0xAA, 18456, 1, 14, "Login failed for user '" + user + "'.");
    Done(kDoneError, 0, 0);
    Finish();
    return false;
  }
  if (!server_.EnterConnection()) {
    Message(0xAA, 17809, 1, 20,
            "Could not connect because the maximum number of '" + std::to_string(config.maxConnections) +
                "' user connections has already been reached. The system administrator can use sp_configure to "
                "increase the maximum value. The connection has been closed.");
    Done(kDoneError, 0, 0);
    Finish();
    return false;
  }
  counted_ = true;
  session_ = std::make_unique<Session>(server_);
  try {
    session_->Login(database);
  } catch (const SqlException& e) {
    Message(0xAA, e.error.number, 1, e.error.severity, e.error.message);
    Message(0xAA, 18456, 1, 14, "Login failed for user '" + user + "'.");
    Done(kDoneError, 0, 0);
    Finish();
    return false;
  }
  DatabaseChanged(session_->CurrentDatabase(), "master");
  Info(5701, "Changed database context to '" + session_->CurrentDatabase() + "'.");
  {
    Writer body;
    body.U8(7);
    body.U8(5);
    body.Bytes(std::string_view(kCollation, 5));
    body.U8(0);
    out_.U8(0xE3);
    out_.U16(static_cast<uint16_t>(body.Size()));
    out_.Bytes(body.Buffer());
  }
  {
    Writer body;
    body.U8(2);
    body.BVarChar("us_english");
    body.BVarChar("");
    out_.U8(0xE3);
    out_.U16(static_cast<uint16_t>(body.Size()));
    out_.Bytes(body.Buffer());
  }
  Info(5703, "Changed language setting to us_english.");
  {
    Writer body;
    body.U8(1);  // SQL interface
    body.U32BE(version_);
    body.BVarChar("Microsoft SQL Server");
    body.U8(15);
    body.U8(0);
    body.U8(2000 >> 8);
    body.U8(2000 & 0xFF);
    out_.U8(0xAD);
    out_.U16(static_cast<uint16_t>(body.Size()));
    out_.Bytes(body.Buffer());
  }
  {
    Writer body;
    body.U8(4);
    body.BVarChar(std::to_string(packetSize_));
    body.BVarChar("4096");
    out_.U8(0xE3);
    out_.U16(static_cast<uint16_t>(body.Size()));
    out_.Bytes(body.Buffer());
  }
  Done(0, 0, 0);
  Finish();
  return true;
}

size_t Connection::SkipAllHeaders(Reader& r) {
  if (version_ < kTds72) return 0;
  uint32_t total = r.U32();
  if (total < 4 || total - 4 > r.Remaining()) throw ProtocolError("bad ALL_HEADERS length");
  r.Skip(total - 4);
  return total;
}

void Connection::HandleBatch(const std::string& payload) {
  Reader r(payload);
  SkipAllHeaders(r);
  if (r.Remaining() % 2 != 0) throw ProtocolError("odd SQL text length");
  std::string sql = r.Ucs2(r.Remaining() / 2);
  static const std::vector<Param> kNoParams;
  session_->ExecuteBatch(sql, kNoParams, *this);
  Finish();
}

void Connection::HandleRpc(const std::string& payload) {
  Reader r(payload);
  SkipAllHeaders(r);
  while (!r.AtEnd()) {
    uint16_t nameLength = r.U16();
    std::string proc = nameLength == 0xFFFF ? ProcById(r.U16()) : r.Ucs2(nameLength);
    r.U16();  // option flags
    std::vector<Param> params;
    while (!r.AtEnd()) {
      uint8_t peek = static_cast<uint8_t>(payload[r.Position()]);
      if (peek == 0x80 || peek == 0xFF) {  // next call in the same request
        r.U8();
        break;
      }
      Param p;
      p.name = r.BVarChar();
      uint8_t status = r.U8();
      p.output = (status & 0x01) != 0;
      InType type = ReadTypeInfo(r);
      p.value = ReadValue(r, type, false);
      p.type = TypeOfIn(type);
      p.hasType = true;
      params.push_back(std::move(p));
    }
    std::vector<Param> outputs;
    inProc_ = true;
    int status = session_->ExecuteRpc(proc, std::move(params), *this, outputs);
    inProc_ = false;
    out_.U8(0x79);  // RETURNSTATUS
    out_.U32(static_cast<uint32_t>(status));
    uint16_t ordinal = 0;
    for (const auto& p : outputs) {
      out_.U8(0xAC);  // RETURNVALUE
      out_.U16(ordinal++);
      out_.BVarChar(p.name);
      out_.U8(1);
      if (version_ >= kTds72) {
        out_.U32(0);
      } else {
        out_.U16(0);
      }
      out_.U16(0x0001);
      OutColumn column;
      column.type = p.type;
      column.nullable = true;
      WriteTypeInfo(out_, column, version_);
      WriteColumnValue(out_, column, p.value, version_);
    }
    lastDone_ = out_.Size();
    out_.U8(0xFE);  // DONEPROC
    out_.U16(kDoneMore | (session_->TranCount() > 0 ? kDoneInXact : 0));
    out_.U16(0xE0);
    if (version_ >= kTds72) {
      out_.U64(0);
    } else {
      out_.U32(0);
    }
  }
  Finish();
}

void Connection::Serve() {
  uint8_t type = 0;
  std::string payload;
  bool loggedIn = false;
  try {
    while (ReadMessage(type, payload)) {
      if (!loggedIn) {
        if (type == kPacketPrelogin) {
          HandlePrelogin(payload);
          continue;
        }
        if (type != kPacketLogin7) throw ProtocolError("expected LOGIN7");
        if (!HandleLogin(payload)) return;
        loggedIn = true;
        continue;
      }
      attention_ = false;
      switch (type) {
        case kPacketSqlBatch: HandleBatch(payload); break;
        case kPacketRpc: HandleRpc(payload); break;
        case kPacketAttention:
          lastDone_ = std::string::npos;
          Done(kDoneAttn, 0, 0);
          SendPackets(true);
          lastDone_ = std::string::npos;
          break;
        case kPacketBulk:
          if (payload.empty() && !session_->BulkPending()) {
            // db-lib ends a refused batch with an empty bulk message; there is nothing to load.
            Finish();
            break;
          }
          if (!session_->BulkPending()) throw ProtocolError("bulk load without insert bulk");
          session_->BulkLoad(payload, version_, *this);
          Finish();
          break;
        default: throw ProtocolError("unexpected packet type " + std::to_string(type));
      }
    }
  } catch (const ProtocolError&) {
    // A client that breaks the protocol loses its connection; nothing else is affected.
  } catch (const std::exception& error) {
    // Anything else ends this connection only, never the server; it is a fault of this server,
    // so it is said where the tests' logs show it.
    std::fprintf(stderr, "quarrow-tds-test-server: connection dropped: %s\n", error.what());
  }
}

}  // namespace tds
