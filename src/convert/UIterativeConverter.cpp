#include "convert/UIterativeConverter.h"

#include <algorithm>

#include "app/ULog.h"
#include "platform/StopSignals.h"

namespace quarrow {

TIterativeConverter::TIterativeConverter() : status_(std::make_unique<TConvertStatus>()) {}
TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
  try {
    Init();
    StartConvert();
    RunLoop();
    EndConvert();
  } catch (...) {
    CleanUp();
    throw;
  }
  CleanUp();
  return true;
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
  s.Raise(s.OnStart);
}

void TIterativeConverter::EndConvert() {
  TConvertStatus& s = *status_;
  if (!stopped_ && s.ErrorCount == 0 && s.Succeeded != s.TotalRows) s.TotalRows = s.Succeeded;
  s.EndTick = TickCount();
  s.Raise(s.OnEnd);
}

bool TIterativeConverter::ShouldStop() {
  // A stop signal ends the item at a record boundary; what was read is still written.
  if (StopSignal() != 0) stopped_ = true;
  if (stopped_) return true;
  TConvertStatus& s = *status_;
  if (MaxErrors > 0 && s.ErrorCount > MaxErrors) {
    s.StopReason = "Maxinum error count (" + std::to_string(MaxErrors) + ") exceeded. ";
    TLog::Global().Info(s.StopReason);
    s.Raise(s.OnStop);
    return true;
  }
  return !IsTotalUnknown() && s.TotalRows != -1 && RecordIndex() > s.TotalRows;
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
    if (ProcessMessages) ProcessMessages();
    CurrentStep = "Next";
    Next();
    ++RecordsInLoop;
    CurrentStep = "HasNext";
  }
}

void TIterativeConverter::ReportRecordError(const std::string& text, const std::exception& error) {
  TConvertStatus& s = *status_;
  s.LastError = text + "\r\n" + error.what();
  s.Raise(s.OnError);
  if (LoggedErrors < 5) {
    ++LoggedErrors;
    TLog::Global().Error(error.what());
  }
}

void TIterativeConverter::ReportException(const std::exception& error) {
  TConvertStatus& s = *status_;
  s.LastError = "On record index " + std::to_string(RecordIndex()) + ", " + error.what();
  s.Raise(s.OnError);
  TLog::Global().Error(error.what());
}

}  // namespace quarrow
