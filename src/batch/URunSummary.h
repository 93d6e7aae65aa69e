#pragma once
// What a run did, told at its end: a table on standard error and at the end of the log, and the
// same as JSON for cron wrappers and monitoring ("result=FILE.json").
#include <string>
#include <vector>

#include "convert/UConvertSessionExecutor.h"

namespace quarrow {

struct TRunSummary {
  std::string Started;  // "yyyy-mm-ddThh:mm:ss" local time
  std::string Ended;
  std::vector<TItemResult> Items;  // of every session that ran, in order
  std::vector<std::string> Errors;  // the run's error lines
};

// "yyyy-mm-ddThh:mm:ss" of the current local time.
std::string SummaryTimeStamp();

// The table, one line per text line: a heading, then per item source -> destination, what was
// done, rows read, written and rejected, seconds, rows per second and the bad-row file.
std::vector<std::string> SummaryTable(const TRunSummary& summary);

// The summary as one JSON object with the run's exit status.
std::string SummaryJson(const TRunSummary& summary, int exitStatus);

}  // namespace quarrow
