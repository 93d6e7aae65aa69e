#pragma once
// One source-to-destination pair as the record loop sees it: its runner points it at the item's
// values and options, and it prepares the reader, the writer and the bad-row file for that pair.
#include <memory>

#include "engine/UBadFileCreator.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"

namespace quarrow {

class TSourceOptions;
class TDestOptions;
class TLogger;
struct TRunPlanItem;

class TConvertItem : public TObject {
 public:
  TConvertItem();
  ~TConvertItem() override;

  // The item's values and the options that build its reader and writer (not owned), set by the
  // item's runner.
  const TRunPlanItem* Plan = nullptr;
  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;
  // Where the item's steps are logged (not owned); the global logger when unset.
  TLogger* Log = nullptr;

  // Source and destination prepared, the row window applied, the writer told about the source.
  void Prepare();
  // After the reader is open: the bad-row file set up and the column counts checked.
  void DoAfterDataReaderOpen();
  // A later item of a set into one table writes through the writer the set's first item
  // prepared; its destination is not prepared again.
  void UsePreparedWriter(TDataWriter& writer) { dataWriter_ = &writer; }

  TDataReader& DataReader() const;
  TDataWriter& DataWriter() const;
  TBadFileCreator& BadFileCreator() { return *badFileCreator_; }
  int ErrorsToAllow() const;
  bool NeedsDataTransfer() const;

 private:
  TLogger& Logger() const;
  // Columns paired by position under different names: a warning, or with StrictColumnNames an error.
  void CheckColumnsByPosition() const;

  TDataReader* dataReader_ = nullptr;  // owned by the source options or by rowWindow_
  TDataWriter* dataWriter_ = nullptr;  // owned by the destination options
  std::unique_ptr<TPartRowDataReader> rowWindow_;
  std::unique_ptr<TBadFileCreator> badFileCreator_;
};

}  // namespace quarrow
