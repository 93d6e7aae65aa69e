#include "convert/UGridDataConverter.h"

#include <algorithm>
#include <stdexcept>

#include "base/ULog.h"
#include "platform/TextUtil.h"
#include "session/UConvertItem.h"
#include "session/UDestOptions.h"

namespace quarrow {

namespace {

// One line of a write error's column dump: the trimmed value (empty for NULL) and its length in
// characters.
void AppendColumnLine(std::string& text, size_t column, std::string_view raw) {
  std::string value = Trim(raw);
  size_t characters = 0;
  for (char c : value) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  text += "Col: " + std::to_string(column) + "  Value: " + value + "  Length: " + std::to_string(characters) + "\r\n";
}

// "record 7 is" or "records 7 to 9 are".
std::string Records(int from, int to) {
  return from == to ? "record " + std::to_string(from) + " is"
                    : "records " + std::to_string(from) + " to " + std::to_string(to) + " are";
}

}  // namespace

std::string StoredRowsText(int64_t rows, int lastStored, int uncertainTo, int lastRead) {
  std::string text;
  if (rows <= 0) {
    text = "No rows of this item are stored";
    lastStored = 0;
  } else {
    text = rows == 1 ? "1 row of this item is stored" : std::to_string(rows) + " rows of this item are stored";
    text += ", up to record " + std::to_string(lastStored);
  }
  int from = lastStored + 1;
  if (uncertainTo >= from) {
    text += "; whether " + Records(from, uncertainTo) + " stored is unknown";
    from = uncertainTo + 1;
  }
  if (lastRead >= from) text += "; " + Records(from, lastRead) + " not stored";
  return text + ".";
}

void TGridDataConverter::Init() {
  if (ConvertItem == nullptr) throw std::runtime_error("TGridDataConverter has no conversion item");
  runWriter_ = nullptr;
  storedBefore_ = 0;
  lastRecord_ = 0;
  RunLog().Debug("TGridDataConverter.Init ConvertItem.Prepare");
  ConvertItem->Prepare();
  RunLog().Debug("TGridDataConverter.Init DataReader");
  reader_ = &ConvertItem->DataReader();
  RunLog().Debug("TGridDataConverter.Init DataWriter");
  writer_ = &ConvertItem->DataWriter();
  runWriter_ = writer_;
  RunLog().Debug("TGridDataConverter.Init BadFileCreator");
  badFile_ = &ConvertItem->BadFileCreator();
  MaxErrors = ConvertItem->ErrorsToAllow();
  status_->SourceDesc = reader_->Desc();
  status_->DestDesc = writer_->Desc();
  RunLog().Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
  RunLog().Debug("TGridDataConverter.Init DataReader.Open");
  reader_->Open();
  RunLog().Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  ConvertItem->DoAfterDataReaderOpen();
  RunLog().Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
  badFile_->StartCreate();
  ColumnCount = reader_->ColumnCount();
}

bool TGridDataConverter::StartsWriterWork() const {
  const TDestOptions* dest = ConvertItem->DestOptions;
  return !(dest->IsPartOfSet && !dest->IsFirstOfSet) || workingWriter_ != writer_;
}

bool TGridDataConverter::EndsWriterWork() const {
  const TDestOptions* dest = ConvertItem->DestOptions;
  return !dest->IsPartOfSet || dest->IsLastOfSet;
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  try {
    writer_->OnDeferredRowError = [this](const TDeferredRowError& error) { return DeferredRowError(error); };
    writer_->OnRowsDropped = [this](int rows) {
      status_->Dropped += rows;
      status_->Succeeded = std::max(status_->Succeeded - rows, 0);
    };
    const TDestOptions* dest = ConvertItem->DestOptions;
    if (dest->IsPartOfSet && !dest->IsFirstOfSet && writer_ == abandonedWriter_) {
      throw ELoadRolledBack("An earlier table of this set failed and its load was rolled back; no rows of this "
                            "table are written.");
    }
    if (StartsWriterWork()) {
      abandonedWriter_ = nullptr;
      // A writer another item left working (its run ended early) is finished first.
      if (workingWriter_ != nullptr && workingWriter_ != writer_) {
        try {
          FinishSharedWriter();
        } catch (const ELoadRolledBack& error) {
          // That set's items were counted in an earlier step; this item is not one of them.
          rolledBack_ = false;
          RunLog().Error(error.what());
        }
      }
      RunLog().Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      workingWriter_ = writer_;
      writer_->BeforeWork();
    } else {
      writer_->TakeNextItemsValueRules();
    }
    storedBefore_ = writer_->Stored().Rows;
    RunLog().Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
    // Also with the count unknown: a row window skips its first rows here.
    reader_->GotoIndex(1);
    RunLog().Debug("TGridDataConverter.StartConvert Done");
  } catch (const std::exception& error) {
    ReportException(error);
    throw std::runtime_error(error.what());
  }
}

void TGridDataConverter::FinishSharedWriter(bool completed) {
  TDataWriter* writer = workingWriter_;
  workingWriter_ = nullptr;
  if (writer == nullptr) return;
  const bool undone = writer->AllOrNothing();
  try {
    if (completed) {
      writer->AfterWork();
      return;
    }
    writer->AbandonWork();
  } catch (...) {
    // An all-or-nothing writer that fails to finish has undone its load.
    if (undone) NoteRolledBack(writer);
    throw;
  }
  if (!undone) return;
  NoteRolledBack(writer);
  throw ELoadRolledBack("The load did not run to its end and was rolled back; " + writer->Desc() +
                        " keeps the rows it had before.");
}

void TGridDataConverter::NoteRolledBack(TDataWriter* writer) {
  abandonedWriter_ = writer;
  rolledBack_ = true;
}

void TGridDataConverter::EndConvert() {
  // Rows of this item still kept by a shared writer are sent while they are this item's (they
  // may still reach the error limit).
  if (!EndsWriterWork()) writer_->FlushPending();
  // A stop or the error limit ends the item early: an all-or-nothing load keeps none of it.
  const bool ranToEnd = !stopped_ && status_->StopReason.empty();
  if (!ranToEnd && writer_->AllOrNothing()) {
    RunLog().Debug("TGridDataConverter.EndConvert DataWriter.AbandonWork");
    FinishSharedWriter(false);
  }
  if (EndsWriterWork()) {
    // A writer that cannot store what it was given (the last commit, a file that cannot be
    // written) fails the item: the rows counted as converted are not all stored.
    RunLog().Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
    FinishSharedWriter(true);
  }
  RunLog().Debug("TGridDataConverter.EndConvert Done");
  // Written out before it is announced: a bad-row file cut short fails the item instead.
  badFile_->Close();
  if (badFile_->HasBadRows) {
    ReportException(std::runtime_error("Please see the Bad File: " + badFile_->FileName + "."));
  }
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::CleanUp() {
  // The writer first: rows it still keeps are sent (those read before a failure in the source are
  // stored), and rows it then finds failed still reach the bad-row file.
  if (workingWriter_ != nullptr && ConvertItem != nullptr) {
    try {
      if (EndsWriterWork() || (failed_ && writer_ != nullptr && writer_->AllOrNothing())) {
        // A run that ended early does not leave its own destination's transaction open; an
        // all-or-nothing load of a set ends with the first item that fails.
        FinishSharedWriter();
      } else if (failed_ && writer_ != nullptr) {
        // A shared destination stays open for the next item of its set; the rows of this item it
        // still keeps are stored now, while they are this item's.
        writer_->FlushPending();
      }
    } catch (const std::exception& error) {
      RunLog().Error(std::string("TGridDataConverter.CleanUp DataWriter.AfterWork: ") + error.what());
    }
  }
  if (badFile_ != nullptr) badFile_->Finish();
  if (reader_ != nullptr) reader_->Close();
  reader_ = nullptr;
  writer_ = nullptr;
  badFile_ = nullptr;
}

std::string TGridDataConverter::StoredRowsReport() {
  TStoredRows stored = runWriter_ != nullptr ? runWriter_->Stored() : TStoredRows{};
  const int64_t rows = std::max<int64_t>(stored.Rows - storedBefore_, 0);
  const int lastStored = rows > 0 ? stored.LastRecord : 0;
  status_->Succeeded = static_cast<int>(rows);
  return StoredRowsText(rows, lastStored, stored.UncertainTo > lastStored ? stored.UncertainTo : 0, lastRecord_);
}

bool TGridDataConverter::HasNext() { return reader_->HasNext(); }

void TGridDataConverter::Next() {
  try {
    reader_->Next();
  } catch (const EItemAbort&) {
    throw;
  } catch (const std::exception& error) {
    // The source cannot go on (a corrupt page, an expression failing in a view): what it delivers
    // now is no record. The item fails; the records read before are written.
    RunLog().Debug("TGridDataConverter.Next DataReader.Next");
    throw EItemAbort("Read Data Error, at: " + reader_->PositionDesc() + "\r\n" + error.what());
  }
}

bool TGridDataConverter::IsTotalUnknown() { return reader_->IsCountUnknown(); }

void TGridDataConverter::CalcTotalRows() {
  status_->TotalRows = reader_->RecordCount();
  RunLog().Debug("CalcTotalRows: " + std::to_string(status_->TotalRows));
}

int TGridDataConverter::RecordIndex() { return reader_ != nullptr ? reader_->RecordIndex() : 0; }

void TGridDataConverter::ConvertOneRecord() {
  lastRecord_ = reader_->RecordIndex();
  writer_->CurrentRecord = lastRecord_;
  writer_->BeginRecord();
  for (int i = 0; i < ColumnCount; ++i) {
    std::string_view value;
    bool isNull = false;
    try {
      isNull = reader_->IsNull(i);
      if (!isNull) value = reader_->FilteredValue(i);
    } catch (const std::exception& error) {
      RunLog().Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
      ReadError(error);
      return;
    }
    try {
      if (isNull) {
        writer_->SetNull(i);
      } else {
        writer_->SetValue(i, value);
      }
    } catch (const EItemAbort&) {
      throw;
    } catch (const std::exception& error) {
      RunLog().Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
      SetValueError(i, value, error);
      return;
    }
  }
  try {
    writer_->Write();
  } catch (const EItemAbort&) {
    throw;
  } catch (const std::exception& error) {
    // A stop from another thread cancels the statement writing the row: the row is not a bad
    // one, the item ends here as stopped.
    if (StatementCancelled()) throw;
    int errors = status_->ErrorCount;
    if (errors < 20) {
      RunLog().Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + reader_->PositionDesc() + ": " + error.what());
    } else if (errors == 20) {
      RunLog().Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    }
    WriteError(error);
  }
}

void TGridDataConverter::ReadError(const std::exception& error) {
  ++status_->ErrorCount;
  ReportRecordError("Read Data Error, at: " + reader_->PositionDesc(), error);
}

void TGridDataConverter::SetValueError(int column, std::string_view value, const std::exception& error) {
  ++status_->ErrorCount;
  badFile_->WriteRow();
  ReportRecordError("Set Value Error, at " + reader_->PositionDesc() + ", Col: " + std::to_string(column) + " [" +
                        reader_->ColumnName(column) + "]" + ", Value: " + std::string(value),
                    error);
}

bool TGridDataConverter::DeferredRowError(const TDeferredRowError& error) {
  ++status_->ErrorCount;
  if (status_->Succeeded > 0) --status_->Succeeded;
  std::string text = "Write Data Error, at:  Row " + std::to_string(error.RecordIndex) + "\r\n";
  if (error.SourceValues != nullptr) {
    if (badFile_ != nullptr) badFile_->WriteValues(*error.SourceValues);
    for (size_t i = 0; i < error.SourceValues->size(); ++i) {
      const auto& v = (*error.SourceValues)[i];
      AppendColumnLine(text, i, v ? std::string_view(*v) : std::string_view());
    }
  }
  ReportRecordError(text, std::runtime_error(error.Message));
  return !ErrorLimitReached();
}

void TGridDataConverter::WriteError(const std::exception& error) {
  ++status_->ErrorCount;
  if (writer_->WritesBadText()) {
    badFile_->WriteText(writer_->BadText());
  } else {
    badFile_->WriteRow();
  }
  std::string text = "Write Data Error, at: " + reader_->PositionDesc() + "\r\n";
  for (int i = 0; i < ColumnCount; ++i) {
    AppendColumnLine(text, static_cast<size_t>(i), reader_->IsNull(i) ? std::string_view() : reader_->Value(i));
  }
  ReportRecordError(text, error);
}

}  // namespace quarrow
