#pragma once
// How one item of a run ended, for the run's summary and its observers.
#include <string>

namespace quarrow {

// Per item of a run: its name and how it ended ("Success", "Partly" or "Failed").
struct TItemResult {
  std::string Name{};
  std::string Result{};
  int Records = 0;
  std::string DestName{};
  // What the run's summary tells of the item.
  std::string Action{};  // "appended", "emptied, appended", "updated", "upserted"; "created, " in front
  int Read = 0;        // records read from the source
  int Rejected = 0;    // records that failed (in the bad-row file)
  double Seconds = 0;
  std::string BadFile{};  // when records were rejected
};

}  // namespace quarrow
