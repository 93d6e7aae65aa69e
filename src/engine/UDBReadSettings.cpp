#include "engine/UDBReadSettings.h"

#include "base/UMyIniFile.h"
#include "platform/FileSystem.h"

namespace quarrow {

void TDBReadSettings::LoadFromFile(const std::string& path) {
  ReadBuffer = kDefaultReadBuffer;
  if (!FileExists(path)) return;
  TMyIniFile ini(path);
  ReadBuffer = ini.ReadInteger("DBRead", "ReadBuffer", kDefaultReadBuffer);
  if (ReadBuffer == kDefaultReadBuffer) ReadBuffer = ini.ReadInteger("Unload", "ReadBuffer", kDefaultReadBuffer);
}

int TDBReadSettings::FetchRows() const {
  return (ReadBuffer < 1 || ReadBuffer > 65535) ? kDefaultReadBuffer : ReadBuffer;
}

TDBReadSettings& TDBReadSettings::Instance() {
  static TDBReadSettings settings;
  return settings;
}

}  // namespace quarrow
