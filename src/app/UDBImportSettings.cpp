#include "app/UDBImportSettings.h"

#include "app/UMyIniFile.h"
#include "platform/FileSystem.h"

namespace quarrow {

void TDBImportSettings::LoadFromFile(const std::string& path) {
  DefaultFieldType.clear();
  BulkBatchRows = kDefaultBulkBatchRows;
  OverlapBatches = true;
  if (!FileExists(path)) return;
  TMyIniFile ini(path);
  DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType", "");
  BulkBatchRows = ini.ReadInteger("DBImport", "BulkBatchRows", kDefaultBulkBatchRows);
  if (BulkBatchRows < 0) BulkBatchRows = 0;
  OverlapBatches = ini.ReadBool("DBImport", "OverlapBatches", true);
}

TDBImportSettings& TDBImportSettings::Instance() {
  static TDBImportSettings settings;
  return settings;
}

}  // namespace quarrow
