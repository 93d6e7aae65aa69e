#pragma once
// "quarrow script session=FILE out=FILE.sh": the shell script that runs a saved session
// unattended, as cron or a systemd timer starts it. Logon keys given with the command are stored
// in the session file first, so the script's one command line carries no password.
#include <string>

namespace quarrow {

class TCmdLineParams;
class TConvertSessionObjectFactory;
class TDBLogonOption;

struct TScriptRequest {
  std::string SessionFile;  // absolute
  std::string ScriptFile;
  std::string LogFile;      // absolute: logfile=, else the session's name with ".log"

  // A missing session= or out= raises std::invalid_argument naming the key.
  static TScriptRequest FromParams(const TCmdLineParams& params);
};

// Writes the script. With logon options (from the command line) they go into the session file;
// without them the file must hold both logon sections, or the script's run could not log on.
void WriteSessionScript(const TScriptRequest& request, const TConvertSessionObjectFactory& factory,
                        TDBLogonOption* source, TDBLogonOption* target);

}  // namespace quarrow
