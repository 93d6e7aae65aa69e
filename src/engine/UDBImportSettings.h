#pragma once
// Section "DBImport" of the product's config.ini: the type of new columns without one, and how
// rows are loaded into SQL Server tables.
#include <string>

namespace quarrow {

inline constexpr int kMaxParallelTables = 32;

class TDBImportSettings {
 public:
  std::string DefaultFieldType;
  // "BulkBatchRows": rows per bulk-copy batch for Append and Replace into SQL Server; 0 loads
  // one statement per row.
  static constexpr int kDefaultBulkBatchRows = 10000;
  int BulkBatchRows = kDefaultBulkBatchRows;
  // "OverlapBatches": a batch is sent on its own thread while the next one is read and
  // converted; 0 sends each batch before reading on.
  bool OverlapBatches = true;
  // "DirectBulkCopy": 1 bulk-copies Append and Replace batches straight into the destination,
  // Update and Upsert batches into a staging table of its column types, wherever the run's probe shows they store what the row statement stores (the default); 0
  // sends every batch through a staging table.
  bool DirectBulkCopy = true;
  // "ParallelTables": tables of a tables-to-tables session converted at once, each over
  // connections of its own (1 to kMaxParallelTables).
  int ParallelTables = 1;
  // "QueryTimeout": seconds a statement on the target may take before the run gives up on it;
  // 0 waits for ever.
  int QueryTimeout = 0;
  // "InvalidText": what becomes of a source text that is not UTF-8 (SQLite does not check what
  // its TEXT values hold): "fail" (the default) fails its row; "cp1252" reads it as Windows-1252.
  std::string InvalidText = "fail";
  bool ReadsInvalidTextAsCp1252() const;
  // "AtomicReplace": a Replace load is all or nothing: the table is emptied and filled in one
  // transaction on one connection, committed only when the item (or the last item of a set that
  // shares the table) ran to its end. Costs: the transaction log holds the whole load, the table
  // stays locked throughout, and batches are not overlapped.
  bool AtomicReplace = false;

  // Reads config.ini at `path`; a missing file leaves the default (empty).
  void LoadFromFile(const std::string& path);
  // The process-wide settings, read from the product's config.ini at start.
  static TDBImportSettings& Instance();
};

}  // namespace quarrow
