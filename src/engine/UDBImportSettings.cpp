#include "engine/UDBImportSettings.h"

#include <algorithm>

#include "base/UMyIniFile.h"
#include "platform/FileSystem.h"
#include "platform/TextUtil.h"

namespace quarrow {

void TDBImportSettings::LoadFromFile(const std::string& path) {
  DefaultFieldType.clear();
  BulkBatchRows = kDefaultBulkBatchRows;
  OverlapBatches = true;
  DirectBulkCopy = true;
  ParallelTables = 1;
  QueryTimeout = 0;
  InvalidText = "fail";
  AtomicReplace = false;
  if (!FileExists(path)) return;
  TMyIniFile ini(path);
  DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType", "");
  BulkBatchRows = ini.ReadInteger("DBImport", "BulkBatchRows", kDefaultBulkBatchRows);
  if (BulkBatchRows < 0) BulkBatchRows = 0;
  OverlapBatches = ini.ReadBool("DBImport", "OverlapBatches", true);
  DirectBulkCopy = ini.ReadBool("DBImport", "DirectBulkCopy", true);
  AtomicReplace = ini.ReadBool("DBImport", "AtomicReplace", false);
  QueryTimeout = std::max(ini.ReadInteger("DBImport", "QueryTimeout", 0), 0);
  ParallelTables = std::clamp(ini.ReadInteger("DBImport", "ParallelTables", 1), 1, kMaxParallelTables);
  InvalidText = ini.ReadString("DBImport", "InvalidText", "fail");
}

bool TDBImportSettings::ReadsInvalidTextAsCp1252() const { return SameText(Trim(InvalidText), "cp1252"); }

TDBImportSettings& TDBImportSettings::Instance() {
  static TDBImportSettings settings;
  return settings;
}

}  // namespace quarrow
