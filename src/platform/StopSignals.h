#pragma once
// SIGINT and SIGTERM for unattended runs: the first one asks the run to stop at its next safe
// point (the batch in flight is finished, the log tells what was stored); a second one ends the
// process at once. A closed standard error or pipe must not kill a run, so SIGPIPE is ignored and
// writes report EPIPE instead.

namespace quarrow {

void InstallStopSignals();
// The signal that asked the run to stop, 0 while none has.
int StopSignal();
// 128 + the signal, the exit status of a run a signal stopped (130 for SIGINT, 143 for SIGTERM).
int ExitStatusForSignal(int signal);
// Forgets a stop request (tests; a new run in the same process).
void ResetStopSignal();

}  // namespace quarrow
