#pragma once
// What a run reads of the product's load settings, taken once when the run is set up, so that the
// readers, writers and table builders of one run agree and never look at the INI readers while
// rows move (another run may read them differently at the same time).
#include <string>

namespace quarrow {

class TDBImportSettings;
class TDBReadSettings;

struct TLoadSettings {
  // The SQL type of new text columns; empty chooses by what the column holds.
  std::string DefaultFieldType;
  // Rows per bulk-copy batch; 0 writes one statement per row.
  int BulkBatchRows = 10000;
  // A batch is sent on its own thread while the next one is read.
  bool OverlapBatches = true;
  // Append and Replace batches go straight into the destination where the probe allows.
  bool DirectBulkCopy = true;
  // A Replace is one transaction on one connection.
  bool AtomicReplace = false;
  // Source texts that are not UTF-8 are read as Windows-1252 instead of failing their row.
  bool InvalidTextAsCp1252 = false;
  // Rows fetched per block by the database readers.
  int FetchRows = 50;
  // Seconds a statement on the target may take; 0 waits for ever.
  int QueryTimeout = 0;
  // Tables of a tables-to-tables session converted at once.
  int ParallelTables = 1;

  static TLoadSettings From(const TDBImportSettings& import, const TDBReadSettings& read);
};

}  // namespace quarrow
