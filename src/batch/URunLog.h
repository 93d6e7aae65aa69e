#pragma once
// Where a run without "logfile=" keeps its log: a new file per run in
// $XDG_STATE_HOME/Quarrow/logs/, named by the time it started; the newest kKeptRunLogs are kept.
#include <string>

namespace quarrow {

inline constexpr int kKeptRunLogs = 30;

// Creates the folder when missing, removes the oldest run logs beyond the newest
// kKeptRunLogs - 1, and returns the path for this run's log.
std::string NewRunLogFile();

}  // namespace quarrow
