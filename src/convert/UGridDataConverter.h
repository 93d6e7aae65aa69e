#pragma once
// The record loop over a grid of rows and columns: the conversion item's reader feeds its
// writer value by value; failed records go to the bad-row file.
#include <utility>

#include "convert/UIterativeConverter.h"
#include "engine/UDataWriter.h"

namespace quarrow {

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

class TGridDataConverter : public TIterativeConverter {
 public:
  // The item being converted (not owned), set by the session executor.
  TConvertItem* ConvertItem = nullptr;
  int ColumnCount = 0;

  // Finishes the writer's work (AfterWork) when a run left it working. A destination shared by
  // several items stays open between them; after the last item ran (or the run ended early) it is
  // finished here. Raises when finishing fails. Work that did not run to its end (`completed`
  // false) is abandoned: an all-or-nothing writer undoes it, and then this raises
  // ELoadRolledBack after the later items of its set have been told to write nothing.
  void FinishSharedWriter(bool completed = false);
  // Whether the last item (or the end of the run) rolled back an all-or-nothing load; the rows
  // that earlier items of its set counted are not stored either. Reading it clears it.
  bool TakeRolledBackLoad() { return std::exchange(rolledBack_, false); }
  // The writer between BeforeWork and AfterWork (a shared destination's stays working between
  // its items); nullptr when none is.
  const TDataWriter* WorkingWriter() const { return workingWriter_; }

 protected:
  void Init() override;
  void StartConvert() override;
  void EndConvert() override;
  void CleanUp() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsTotalUnknown() override;
  void CalcTotalRows() override;
  int RecordIndex() override;
  std::string StoredRowsReport() override;

 private:
  void ReadError(const std::exception& error);
  void SetValueError(int column, std::string_view value, const std::exception& error);
  void WriteError(const std::exception& error);
  // A row the writer reports failed after it was written (a refused bulk batch).
  bool DeferredRowError(const TDeferredRowError& error);
  // Whether this item starts or ends the writer's work (items sharing a destination do it once).
  bool StartsWriterWork() const;
  bool EndsWriterWork() const;
  // `writer` undid its load: the later items of its set write nothing.
  void NoteRolledBack(TDataWriter* writer);

  TDataReader* reader_ = nullptr;
  TDataWriter* writer_ = nullptr;
  TBadFileCreator* badFile_ = nullptr;
  TDataWriter* workingWriter_ = nullptr;  // the writer between BeforeWork and AfterWork
  TDataWriter* runWriter_ = nullptr;      // this run's writer, also after CleanUp
  int64_t storedBefore_ = 0;  // rows the writer had stored before this item (a shared destination)
  int lastRecord_ = 0;        // the last record handed to the writer
  // A shared all-or-nothing writer whose load was rolled back: the rest of its set writes nothing.
  TDataWriter* abandonedWriter_ = nullptr;
  bool rolledBack_ = false;
};

// "1000 rows of this item are stored, up to record 1000; records 1001 to 1500 are not stored."
// `uncertainTo`: whether the records after `lastStored` up to it are stored is unknown (0: none),
// "...; whether records 1001 to 1500 are stored is unknown; records 1501 to 1600 are not stored."
std::string StoredRowsText(int64_t rows, int lastStored, int uncertainTo, int lastRead);

}  // namespace quarrow
