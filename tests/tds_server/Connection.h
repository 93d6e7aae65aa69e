#pragma once
// One client connection: reads TDS packets, logs the client in, runs its requests through a
// Session and writes the responses as TDS tokens.
#include <cstdint>
#include <memory>
#include <string>

#include "Server.h"
#include "Session.h"
#include "Wire.h"

namespace tds {

class Connection : public ResultSink {
 public:
  Connection(int fd, ServerState& server);
  ~Connection() override;
  // Serves the connection until the client leaves or breaks the protocol.
  void Serve();

  // ResultSink
  void Columns(const std::vector<OutColumn>& columns) override;
  void Row(const std::vector<Value>& values) override;
  void Done(uint16_t status, uint16_t curCmd, uint64_t rows) override;
  void Error(const SqlError& error) override;
  void Info(int number, const std::string& message) override;
  void DatabaseChanged(const std::string& newDb, const std::string& oldDb) override;
  void TransactionChanged(int type) override;
  bool Cancelled() override;

 private:
  bool counted_ = false;  // holds one of the server's connection slots
  bool ReadMessage(uint8_t& type, std::string& payload);
  void SendPackets(bool final);
  void Finish();  // ends a response: the last DONE without "more", then the final packet
  void HandlePrelogin(const std::string& payload);
  bool HandleLogin(const std::string& payload);
  void HandleBatch(const std::string& payload);
  void HandleRpc(const std::string& payload);
  void Message(uint8_t token, int number, int state, int severity, const std::string& text, int line = 1);
  size_t SkipAllHeaders(Reader& r);

  // Makes at least `count` unread bytes available in `in_`; false when the client has gone.
  bool Buffer(size_t count);

  int fd_;
  // Bytes received but not yet read: one recv takes whatever the client has sent, not one
  // packet header or body at a time.
  std::vector<char> in_;
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
  ServerState& server_;
  std::unique_ptr<Session> session_;
  uint32_t version_ = 0x74000004;
  uint32_t packetSize_ = 4096;
  Writer out_;
  uint8_t packetId_ = 1;
  bool inProc_ = false;
  bool attention_ = false;
  // Position of the last DONE written, so the final one can lose its "more" bit.
  size_t lastDone_ = std::string::npos;
  std::vector<OutColumn> columns_;
  uint64_t transactionId_ = 0;
};

}  // namespace tds
