#pragma once
// One source-to-destination pair as the record loop sees it: the session points it at the
// current pair, and it prepares the reader, the writer and the bad-row file for that pair.
#include <memory>

#include "engine/UBadFileCreator.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"

namespace quarrow {

class TConvertTypeOptions;
class TSourceOptions;
class TDestOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;

class TConvertItem : public TObject {
 public:
  TConvertItem();
  ~TConvertItem() override;

  bool IsMulti = false;
  // A table-to-table item whose columns go by position into destination columns of other names
  // fails instead of warning.
  bool StrictColumnNames = false;
  // The current pair, set by the session (not owned).
  TConvertTypeOptions* ConvertTypeOptions = nullptr;
  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;
  TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
  TConvertMiscOptions* MiscOptions = nullptr;

  // Source and destination prepared, the row window applied, the writer told about the source.
  void Prepare();
  // After the reader is open: the bad-row file set up and the column counts checked.
  void DoAfterDataReaderOpen();

  TDataReader& DataReader() const;
  TDataWriter& DataWriter() const;
  TBadFileCreator& BadFileCreator() { return *badFileCreator_; }
  int ErrorsToAllow() const;
  bool NeedsDataTransfer() const;

 private:
  // Columns paired by position under different names: a warning, or with StrictColumnNames an error.
  void CheckColumnsByPosition() const;

  TDataReader* dataReader_ = nullptr;  // owned by the source options or by rowWindow_
  TDataWriter* dataWriter_ = nullptr;  // owned by the destination options
  std::unique_ptr<TPartRowDataReader> rowWindow_;
  std::unique_ptr<TBadFileCreator> badFileCreator_;
};

}  // namespace quarrow
