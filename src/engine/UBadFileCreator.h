#pragma once
// The bad-row file: every source record that could not be stored, as one CSV line (all columns
// quoted, commas between, UTF-8 with byte-order mark). The file is created by the first failed
// record of a run and deleted again after a run without any; its failures never stop a run.
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "engine/UDataReader.h"
#include "engine/UTxtWriter.h"

namespace quarrow {

class TBadFileCreator : public TObject {
 public:
  TBadFileCreator();
  ~TBadFileCreator() override;

  std::string FileName;
  bool HasBadRows = false;
  bool IsOpen = false;
  int ColumnCount = 0;

  void Setup(TDataReader& reader);
  void StartCreate() { HasBadRows = false; }
  // The reader's current record, NULL as an empty value.
  void WriteRow();
  // A record kept by a writer that found it failed later (a refused bulk batch); null as empty.
  void WriteValues(const std::vector<std::optional<std::string>>& values);
  void WriteText(const std::string& text);
  void Finish();

 private:
  void OpenBadFile();
  // One CSV record of `columns` values; failures are logged, never raised.
  template <class ValueOf>
  void WriteRecord(int columns, ValueOf valueOf);

  TDataReader* reader_ = nullptr;
  std::unique_ptr<TTxtWriter> writer_;
};

}  // namespace quarrow
