#include "convert/UIterativeConverter.h"

#include <algorithm>
#include <stdexcept>

#include "base/ULog.h"
#include "platform/StopSignals.h"

namespace quarrow {

TLogger& TIterativeConverter::RunLog() const { return Log != nullptr ? *Log : TLog::Global(); }

TIterativeConverter::TIterativeConverter() : status_(std::make_unique<TConvertStatus>()) {}
TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
  failed_ = false;
  bool rowsStarted = false;
  published_ = {};
  try {
    Init();
    StartConvert();
    rowsStarted = true;
    RunLoop();
    EndConvert();
  } catch (const std::exception& error) {
    failed_ = true;
    CleanUp();
    if (!rowsStarted) {
      status_->Succeeded = 0;
      throw;
    }
    // Rows read before the failure may be stored (CleanUp finished the writer): the count says so.
    std::string stored = StoredRowsReport();
    PublishRows();
    throw std::runtime_error(std::string(error.what()) + "\r\n" + stored);
  } catch (...) {
    failed_ = true;
    CleanUp();
    if (rowsStarted) PublishRows();
    throw;
  }
  CleanUp();
  PublishRows();
  return true;
}

void TIterativeConverter::PublishRows() {
  if (Progress == nullptr) return;
  const TConvertStatus& s = *status_;
  Progress->ItemRows(s.Succeeded + s.ErrorCount + s.Dropped, s.Succeeded, s.ErrorCount, published_, ProgressAsCurrent);
}

void TIterativeConverter::StartConvert() {
  stopped_ = false;
  LoggedErrors = 0;
  CalcTotalRows();
  TConvertStatus& s = *status_;
  s.Succeeded = 0;
  s.ErrorCount = 0;
  s.Dropped = 0;
  s.StopReason.clear();
  s.LastError.clear();
  s.StartTick = TickCount();
  if (Progress != nullptr && ProgressAsCurrent) Progress->ItemRowsStarted(s.TotalRows, s.StartTick);
  s.Raise(s.OnStart);
}

void TIterativeConverter::EndConvert() {
  TConvertStatus& s = *status_;
  if (!stopped_ && s.ErrorCount == 0 && s.Succeeded != s.TotalRows) s.TotalRows = s.Succeeded;
  s.EndTick = TickCount();
  s.Raise(s.OnEnd);
}

bool TIterativeConverter::ErrorLimitReached() {
  TConvertStatus& s = *status_;
  if (MaxErrors <= 0 || s.ErrorCount <= MaxErrors) return false;
  // Said once, whether the loop or a writer sending rows it kept finds the limit first.
  if (s.StopReason.empty()) {
    s.StopReason = "Maxinum error count (" + std::to_string(MaxErrors) + ") exceeded. ";
    RunLog().Info(s.StopReason);
    s.Raise(s.OnStop);
  }
  return true;
}

bool TIterativeConverter::ShouldStop() {
  // The record count is for progress only: a count taken before reading can be wrong (rows added
  // meanwhile, a statement the count could not wrap), and a row window ends its own reader.
  // A stop signal ends the item at a record boundary; what was read is still written.
  if (StopSignal() != 0 || CancelRequested()) stopped_ = true;
  return stopped_ || ErrorLimitReached();
}

void TIterativeConverter::RunLoop() {
  TConvertStatus& s = *status_;
  RecordsInLoop = 0;
  CurrentStep = "HasNext";
  while (HasNext() && !ShouldStop()) {
    CurrentStep = "ConvertOneRecord";
    ConvertOneRecord();
    CurrentStep = "DoAfterConvertOneRecord";
    s.Succeeded = std::max(RecordIndex() - s.ErrorCount - s.Dropped, 0);
    s.Raise(s.OnProgress);
    PublishRows();
    if (ProcessMessages) ProcessMessages();
    CurrentStep = "Next";
    Next();
    ++RecordsInLoop;
    CurrentStep = "HasNext";
  }
  // Records that fail last have no next record whose check finds the limit: the item still ends
  // over it (an all-or-nothing load is undone).
  if (!stopped_) ErrorLimitReached();
}

void TIterativeConverter::ReportRecordError(const std::string& text, const std::exception& error) {
  TConvertStatus& s = *status_;
  s.LastError = text + "\r\n" + error.what();
  s.Raise(s.OnError);
  if (LoggedErrors < 5) {
    ++LoggedErrors;
    RunLog().Error(error.what());
  }
}

void TIterativeConverter::ReportException(const std::exception& error) {
  TConvertStatus& s = *status_;
  s.LastError = "On record index " + std::to_string(RecordIndex()) + ", " + error.what();
  s.Raise(s.OnError);
  RunLog().Error(error.what());
}

}  // namespace quarrow
