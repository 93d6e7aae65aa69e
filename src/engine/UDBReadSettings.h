#pragma once
// "ReadBuffer": rows fetched per block by the database readers.
#include <string>

namespace quarrow {

class TDBReadSettings {
 public:
  static constexpr int kDefaultReadBuffer = 50;
  int ReadBuffer = kDefaultReadBuffer;

  // "DBRead"/"ReadBuffer", or "Unload"/"ReadBuffer" when the first yields exactly 50.
  void LoadFromFile(const std::string& path);
  // ReadBuffer when it is 1 to 65535, else 50.
  int FetchRows() const;
  static TDBReadSettings& Instance();
};

}  // namespace quarrow
