#pragma once
// "quarrow schedule add|list|run|delete ...": scheduled runs of a session or a workspace. "add"
// writes the script that runs it (as "quarrow script" does) and gives it to the scheduler.
#include <string>
#include <string_view>
#include <vector>

#include "batch/UScheduledTask.h"
#include "batch/UTaskList.h"

namespace quarrow {

class TCmdLineParams;
class TConvertSessionObjectFactory;
class TDBObjectFactory;

inline constexpr std::string_view kScheduleCommand = "schedule";

struct TScheduleRequest {
  std::string Action;  // "add", "list", "run" or "delete"
  std::string Name;
  std::string Backend;  // backend=; empty: the one that runs here
  // add: exactly one of the two, absolute.
  std::string SessionFile;
  std::string WorkspaceFile;
  std::string ScriptFile;  // absolute: out=, else the scripts folder's NAME.sh
  std::string LogFile;     // absolute: logfile=, else the session's name with ".log"
  TTaskTrigger Trigger;
  bool Replace = false;

  // Every key checked before anything is written: a missing or wrong one raises
  // std::invalid_argument naming it.
  static TScheduleRequest FromParams(const TCmdLineParams& params);
};

// Runs the command; answers the exit status (2 for a refused key, 1 for a failure; "run" passes
// on the task's own).
int RunScheduleCommand(const TCmdLineParams& params, const TConvertSessionObjectFactory& factory,
                       TDBObjectFactory* sourceFactory, TDBObjectFactory* targetFactory);

}  // namespace quarrow
