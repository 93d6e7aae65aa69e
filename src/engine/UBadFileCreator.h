#pragma once
// The bad-row file: every source record that could not be stored, as one CSV line (all columns
// quoted, commas between, NULL as nothing between the commas, UTF-8 with byte-order mark). The
// file is created by the first failed record of a run; the name always holds the last run's rows:
// the file of an earlier run is kept under that run's time ("orders_bad.20261214-021500.csv",
// the newest kKeptBadFileRuns of them), so a nightly run never overwrites yesterday's rejects. It holds row data, so it is private
// to the user (mode 0600, in a folder of mode 0700). A bad-row file that cannot be written ends
// the item (EItemAbort): the rows it should keep would be lost without a word.
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "engine/UDataReader.h"
#include "engine/UTxtWriter.h"

namespace quarrow {

class TLogger;

// <documents>/Quarrow, created (and kept) private to the user.
std::string BadFileFolder();

// How many earlier runs' bad-row files are kept beside the current one.
constexpr size_t kKeptBadFileRuns = 10;
// Renames the bad-row file `path` of an earlier run to its run's time and removes the oldest kept
// beyond kKeptBadFileRuns; nothing when there is none.
void KeepEarlierRun(const std::string& path);

class TBadFileCreator : public TObject {
 public:
  TBadFileCreator();
  ~TBadFileCreator() override;

  std::string FileName;
  bool HasBadRows = false;
  // Where it logs (not owned): its run's logger, the global one when unset.
  TLogger* Log = nullptr;
  bool IsOpen = false;
  int ColumnCount = 0;

  void Setup(TDataReader& reader);
  void StartCreate() {
    HasBadRows = false;
    openedThisRun_ = false;
  }
  // The reader's current record, NULL as an empty value.
  void WriteRow();
  // A record kept by a writer that found it failed later (a refused bulk batch); null as empty.
  void WriteValues(const std::vector<std::optional<std::string>>& values);
  void WriteText(const std::string& text);
  // Writes out and closes the file; raises when that fails.
  void Close();
  // After the run, also one that failed: closes the file (a failure is only logged) and deletes it
  // when no row was written to it.
  void Finish();

 private:
  void OpenBadFile();
  // One CSV record of `columns` values.
  template <class ValueOf>
  void WriteRecord(int columns, ValueOf valueOf);

  TDataReader* reader_ = nullptr;
  bool openedThisRun_ = false;
  std::unique_ptr<TTxtWriter> writer_;
};

}  // namespace quarrow
