#include "engine/ULoadSettings.h"

#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"

namespace quarrow {

TLoadSettings TLoadSettings::From(const TDBImportSettings& import, const TDBReadSettings& read) {
  TLoadSettings settings;
  settings.DefaultFieldType = import.DefaultFieldType;
  settings.BulkBatchRows = import.BulkBatchRows;
  settings.OverlapBatches = import.OverlapBatches;
  settings.DirectBulkCopy = import.DirectBulkCopy;
  settings.AtomicReplace = import.AtomicReplace;
  settings.InvalidTextAsCp1252 = import.ReadsInvalidTextAsCp1252();
  settings.FetchRows = read.FetchRows();
  settings.QueryTimeout = import.QueryTimeout;
  settings.ParallelTables = import.ParallelTables;
  return settings;
}

}  // namespace quarrow
