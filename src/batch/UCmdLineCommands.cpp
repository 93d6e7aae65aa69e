/*
 * Carries out the command named by the first bare word. "script" writes a session's shell script
 * without logging on. Otherwise a copy request is parsed, both sides log on, and the planned copy
 * steps run one by one before the summary is shown. std::invalid_argument from parsing marks a
 * usage error; other exceptions are logged and fail the run.
 */
#include "batch/UCmdLineCommands.h"

#include <cstdio>
#include <stdexcept>

#include "batch/UCmdLineProcessor.h"
#include "batch/UCopyCommand.h"
#include "batch/UScriptCommand.h"
#include "db/UDBObjectFactory.h"
#include "platform/StopSignals.h"
#include "platform/TerminalText.h"
#include "session/UConvertSession.h"

namespace quarrow {

std::string CommandWord(const TCmdLineParams& params) {
  if (params.All().empty()) return {};
  const std::string& first = params.All().front();
  // The comparison is exact and case-sensitive, so "Copy" names no command.
  for (std::string_view command : {kCopyCommand, kScriptCommand}) {
    if (first == command) return first;
  }
  return {};
}

bool TDBConvertCmdLineProcessor::RunCommand(const std::string& command) {
  if (command == kScriptCommand) {
    RunScript();
    return true;
  }
  TCopyRequest request;
  try {
    request = TCopyRequest::FromParams(Params);
  } catch (const std::invalid_argument& error) {
    Log().Error(error.what());
    usageError_ = true;
    return false;
  }
  if (!Logon()) return false;
  // The timeout is set on the target connection before any step runs.
  targetFactory_->GetConnection().SetQueryTimeout(QueryTimeout);
  RunCopy(request);
  // The stop line, when there is one, stays the last line of the log and of standard error.
  ShowSummary();
  if (StopSignal() != 0) ReportStopped();
  return true;
}

void TDBConvertCmdLineProcessor::RunCopy(const TCopyRequest& request) {
  try {
    const std::vector<TCopySession> steps =
        PlanCopy(request, sourceFactory_->GetDictionary(), targetFactory_->GetDictionary());
    for (const TCopySession& step : steps) {
      // With run=no, only the steps to be saved are built at all.
      if (!request.Run && !step.Saved) continue;
      std::unique_ptr<TConvertSession> session = BuildCopySession(factory_, step, &context_);
      // Saving comes before running, so the session file exists even if the step then fails.
      if (step.Saved && !request.SaveFile.empty()) {
        SaveCopySession(*session, request.SaveFile, &sourceFactory_->GetLogon().GetLogonOption(),
                        &targetFactory_->GetLogon().GetLogonOption());
        Log().Info("copy saved as " + request.SaveFile);
      }
      if (!request.Run) continue;
      Log().Info("copy " + step.Description);
      TConvertSessionCmdHandler handler(factory_, context_);
      handler.ParallelItems = ParallelItems;
      const bool ok = handler.RunSession(*session, LogFileName);
      // Results are recorded before ok is checked, so a failed step still counts in the summary.
      NoteResults(handler);
      // A table that could not be created leaves nothing for the copy after it.
      if (!ok) {
        Fail();
        return;
      }
      // A stop signal ends the remaining steps without marking the run failed.
      if (StopSignal() != 0) return;
    }
  } catch (const std::exception& error) {
    // Any exception while planning, building, saving or running a step is logged, fails the run
    // and abandons the steps after it.
    Log().Error(error.what());
    Fail();
  }
}

void TDBConvertCmdLineProcessor::RunScript() {
  try {
    const TScriptRequest request = TScriptRequest::FromParams(Params);
    TDBLogonOption* source = nullptr;
    TDBLogonOption* target = nullptr;
    // Without logon keys both options stay null and the script writer is given no logons.
    if (Params.HasLogonKeys()) {
      const TCmdParams pairs = Params.Pairs();
      for (TDBObjectFactory* side : {sourceFactory_, targetFactory_}) {
        TDBLogonOption& option = side->GetLogon().GetLogonOption();
        // Only SSH keys on this command line turn the tunnel on.
        option.UseSSH = false;
        // The same key pairs load into both sides; the prefixed keys pick out which side each one
        // sets.
        option.LoadFromParams(pairs);
      }
      source = &sourceFactory_->GetLogon().GetLogonOption();
      target = &targetFactory_->GetLogon().GetLogonOption();
    }
    WriteSessionScript(request, factory_, source, target);
    const std::string done = "File " + request.ScriptFile + " Created.";
    Log().Info(done);
    std::printf("%s\n", TerminalText(done).c_str());
  } catch (const std::invalid_argument& error) {
    Log().Error(error.what());
    usageError_ = true;
    Fail();
  } catch (const std::exception& error) {
    Log().Error(error.what());
    Fail();
  }
}

}  // namespace quarrow
