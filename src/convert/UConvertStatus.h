#pragma once
// The counters and texts of one item's run, and the events the outputers listen to.
#include <functional>
#include <string>

#include "base/UObject.h"

namespace quarrow {

// Milliseconds of a steady clock.
double TickCount();

class TConvertStatus : public TObject {
 public:
  using TEvent = std::function<void(TConvertStatus&)>;

  TEvent OnStart, OnEnd, OnError, OnStop, OnProgress;

  int TotalRows = 0;
  int Succeeded = 0;
  int ErrorCount = 0;
  // Records read but not written because the error limit was reached while a writer sent rows
  // it had kept (bulk batches); they count neither as converted nor as failed.
  int Dropped = 0;
  double StartTick = 0;
  double EndTick = 0;
  std::string StopReason;
  std::string LastError;
  std::string SourceDesc;
  std::string DestDesc;

  double Elapsed() const { return TickCount() - StartTick; }
  void Raise(const TEvent& event) {
    if (event) event(*this);
  }
};

}  // namespace quarrow
