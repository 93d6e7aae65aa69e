#include "app/UDBImportSettings.h"

#include "app/UMyIniFile.h"
#include "platform/FileSystem.h"

namespace quarrow {

void TDBImportSettings::LoadFromFile(const std::string& path) {
  DefaultFieldType.clear();
  if (!FileExists(path)) return;
  DefaultFieldType = TMyIniFile(path).ReadString("DBImport", "DefaultFieldType", "");
}

TDBImportSettings& TDBImportSettings::Instance() {
  static TDBImportSettings settings;
  return settings;
}

}  // namespace quarrow
