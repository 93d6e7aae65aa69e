#include "PacketFuzz.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "Connection.h"
#include "Utf.h"
#include "Wire.h"

namespace tds {

namespace {

std::string Packet(uint8_t type, const std::string& payload) {
  std::string out;
  size_t pos = 0;
  uint8_t id = 1;
  do {
    size_t n = std::min<size_t>(payload.size() - pos, 4088);
    bool last = pos + n == payload.size();
    out += static_cast<char>(type);
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>((n + 8) >> 8);
    out += static_cast<char>((n + 8) & 0xFF);
    out += std::string("\0\0", 2);
    out += static_cast<char>(id++);
    out += '\0';
    out.append(payload, pos, n);
    pos += n;
  } while (pos < payload.size());
  return out;
}

std::string Login7(const std::string& user, const std::string& password) {
  Writer fields;
  std::vector<std::string> values = {"host", user, password, "fuzz", "127.0.0.1", "", "lib", "", "master"};
  std::string data;
  size_t offset = 94;
  Writer w;
  w.U32(0);
  w.U32(0x74000004);
  w.U32(4096);
  w.U32(7);
  w.U32(1);
  w.U32(0);
  w.U8(0xE0);
  w.U8(0x03);
  w.U8(0);
  w.U8(0);
  w.U32(0);
  w.U32(0x409);
  for (size_t i = 0; i < values.size(); ++i) {
    std::string units = Utf8ToUtf16LE(values[i]);
    if (i == 2) {
      for (char& c : units) {
        auto b = static_cast<uint8_t>(c);
        c = static_cast<char>((((b & 0x0F) << 4) | (b >> 4)) ^ 0xA5);
      }
    }
    w.U16(static_cast<uint16_t>(offset + data.size()));
    w.U16(static_cast<uint16_t>(units.size() / 2));
    data += units;
  }
  w.Bytes(std::string(6, '\0'));  // client id
  w.U16(static_cast<uint16_t>(offset + data.size()));
  w.U16(0);  // SSPI
  w.U16(static_cast<uint16_t>(offset + data.size()));
  w.U16(0);  // attach db file
  w.U16(static_cast<uint16_t>(offset + data.size()));
  w.U16(0);  // change password
  w.U32(0);  // long SSPI
  std::string login = w.Buffer() + data;
  login[0] = static_cast<char>(login.size() & 0xFF);
  login[1] = static_cast<char>((login.size() >> 8) & 0xFF);
  return login;
}

std::string AllHeaders() {
  Writer w;
  w.U32(22);
  w.U32(18);
  w.U16(2);
  w.U64(0);
  w.U32(1);
  return w.Buffer();
}

std::string Batch(const std::string& sql) { return Packet(1, AllHeaders() + Utf8ToUtf16LE(sql)); }

}  // namespace

std::string LoginPackets() {
  std::string prelogin;
  prelogin += std::string("\x00\x00\x06\x00\x06\xFF", 6);
  prelogin += std::string("\x0F\x00\x07\xD0\x00\x00", 6);
  return Packet(18, prelogin) + Packet(16, Login7("sa", "Quarrow-Test-1"));
}

std::vector<std::string> SeedMessages() {
  std::vector<std::string> seeds;
  seeds.push_back(Batch("create table t (id int primary key, n nvarchar(20), d decimal(10,2)); insert into t values (1, N'x', 1.5)"));
  seeds.push_back(Batch("select * from t where id = 1; select @@version"));
  seeds.push_back(Batch("if not exists (select 1 from t where id=2) insert into t (id) values (2) else update t set n = N'y' where id=2"));
  {
    Writer w;
    w.Bytes(AllHeaders());
    w.U16(0xFFFF);
    w.U16(10);  // sp_executesql
    w.U16(0);
    w.BVarChar("@stmt");
    w.U8(0);
    w.U8(0xE7);
    w.U16(8000);
    w.Bytes(std::string("\x09\x04\xD0\x00\x34", 5));
    std::string stmt = Utf8ToUtf16LE("select @P1 + 1");
    w.U16(static_cast<uint16_t>(stmt.size()));
    w.Bytes(stmt);
    w.BVarChar("@params");
    w.U8(0);
    w.U8(0xE7);
    w.U16(8000);
    w.Bytes(std::string("\x09\x04\xD0\x00\x34", 5));
    std::string params = Utf8ToUtf16LE("@P1 int");
    w.U16(static_cast<uint16_t>(params.size()));
    w.Bytes(params);
    w.BVarChar("@P1");
    w.U8(0);
    w.U8(0x26);
    w.U8(4);
    w.U8(4);
    w.U32(41);
    seeds.push_back(Packet(3, w.Buffer()));
  }
  {
    std::string bulk = Batch("insert bulk t ([id] int, [n] nvarchar(20))");
    Writer w;
    w.U8(0x81);
    w.U16(2);
    w.U32(0);
    w.U16(0);
    w.U8(0x38);
    w.BVarChar("id");
    w.U32(0);
    w.U16(1);
    w.U8(0xE7);
    w.U16(40);
    w.Bytes(std::string("\x09\x04\xD0\x00\x34", 5));
    w.BVarChar("n");
    for (int i = 10; i < 13; ++i) {
      w.U8(0xD1);
      w.U32(static_cast<uint32_t>(i));
      std::string text = Utf8ToUtf16LE("row" + std::to_string(i));
      w.U16(static_cast<uint16_t>(text.size()));
      w.Bytes(text);
    }
    seeds.push_back(bulk + Packet(7, w.Buffer()));
  }
  {
    // Values in their columns' own types, which the bulk intake decodes straight into stored form.
    std::string bulk = Batch("create table bt (d decimal(18,4), dt datetime, d2 datetime2, g uniqueidentifier, "
                             "v varchar(20)); insert bulk bt ([d] decimal(18,4), [dt] datetime, [d2] datetime2, "
                             "[g] uniqueidentifier, [v] varchar(20))");
    Writer w;
    w.U8(0x81);
    w.U16(5);
    auto column = [&](std::string_view typeInfo, const std::string& name) {
      w.U32(0);
      w.U16(0x09);
      w.Bytes(typeInfo);
      w.BVarChar(name);
    };
    column(std::string("\x6A\x09\x12\x04", 4), "d");
    column(std::string("\x6F\x08", 2), "dt");
    column(std::string("\x2A\x07", 2), "d2");
    column(std::string("\x24\x10", 2), "g");
    column(std::string("\xA7\x14\x00\x09\x04\xD0\x00\x34", 8), "v");
    for (int i = 0; i < 3; ++i) {
      w.U8(0xD1);
      w.Bytes(std::string("\x09\x01", 2));
      w.Bytes(std::string(8, static_cast<char>(i + 1)));
      w.U8(8);
      w.U32(45000u + static_cast<uint32_t>(i));
      w.U32(300u * static_cast<uint32_t>(i));
      w.U8(8);
      w.Bytes(std::string("\x01\x02\x03\x04\x05\x10\x20\x0A", 8));
      w.U8(16);
      w.Bytes(std::string(16, static_cast<char>(0xA0 + i)));
      w.U16(4);
      w.Bytes(std::string("caf\xE9", 4));
    }
    seeds.push_back(bulk + Packet(7, w.Buffer()));
  }
  seeds.push_back(Packet(6, ""));
  return seeds;
}

void FeedConnection(ServerState& state, const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  std::thread writer([fd = fds[1], data, size] {
    size_t pos = 0;
    while (pos < size) {
      ssize_t n = ::send(fd, data + pos, size - pos, MSG_NOSIGNAL);
      if (n <= 0) break;
      pos += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char sink[65536];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
  });
  {
    Connection connection(fds[0], state);  // owns and closes fds[0]
    connection.Serve();
  }
  writer.join();
}

}  // namespace tds
