#pragma once
// Bounds-checked reading and plain appending of TDS byte streams. Every read past the end raises a
// ProtocolError, so malformed input closes the connection instead of reading wild memory.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tds {

struct ProtocolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  void Seek(size_t pos) {
    if (pos > data_.size()) throw ProtocolError("seek past end");
    pos_ = pos;
  }

  uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
  uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
  uint64_t U64() { return Le(8); }
  uint16_t U16BE() {
    auto b = Take(2);
    return static_cast<uint16_t>((static_cast<uint8_t>(b[0]) << 8) | static_cast<uint8_t>(b[1]));
  }
  std::string_view Bytes(size_t n) { return Take(n); }
  void Skip(size_t n) { Take(n); }
  // `chars` UTF-16 code units, returned as UTF-8.
  std::string Ucs2(size_t chars);
  std::string BVarChar() { return Ucs2(U8()); }
  std::string UsVarChar() { return Ucs2(U16()); }

 private:
  std::string_view Take(size_t n) {
    if (n > Remaining()) throw ProtocolError("truncated message");
    auto view = data_.substr(pos_, n);
    pos_ += n;
    return view;
  }
  uint64_t Le(int n) {
    auto b = Take(static_cast<size_t>(n));
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    return v;
  }

  std::string_view data_;
  size_t pos_ = 0;
};

class Writer {
 public:
  std::string& Buffer() { return buf_; }
  size_t Size() const { return buf_.size(); }
  void U8(uint8_t v) { buf_ += static_cast<char>(v); }
  void U16(uint16_t v) { Le(v, 2); }
  void U32(uint32_t v) { Le(v, 4); }
  void U64(uint64_t v) { Le(v, 8); }
  void U16BE(uint16_t v) {
    buf_ += static_cast<char>(v >> 8);
    buf_ += static_cast<char>(v & 0xFF);
  }
  void U32BE(uint32_t v) {
    for (int i = 3; i >= 0; --i) buf_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void Bytes(std::string_view b) { buf_.append(b); }
  void Ucs2(std::string_view utf8);
  // Name with a one-byte length in UTF-16 units.
  void BVarChar(std::string_view utf8);
  void UsVarChar(std::string_view utf8);
  void PatchU16(size_t at, uint16_t v) {
    buf_[at] = static_cast<char>(v & 0xFF);
    buf_[at + 1] = static_cast<char>(v >> 8);
  }

 private:
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) buf_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string buf_;
};

}  // namespace tds
