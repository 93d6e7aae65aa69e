#pragma once
// Shell scripts that run a saved session unattended: the logons of both sides go into the
// session file, and the script holds one command line naming the session and the log file.
#include <string>

#include "base/UObject.h"

namespace quarrow {

class TDBLogonOption;

class TBatchOptions : public TObject {
 public:
  // The command-line key that names the file to run.
  std::string Key = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  std::string Error;

  virtual bool Validate();
  virtual void CreateBatchFile();

  // The one command line: the program and the two files, each quoted for sh.
  std::string CommandLine() const;
  // The program the script runs; the running program unless set.
  std::string ProgramPath;
};

class TLogonBatchOptions : public TBatchOptions {
 public:
  TDBLogonOption* SourceOption = nullptr;  // not owned; may be absent
  TDBLogonOption* TargetOption = nullptr;  // not owned; may be absent

  bool Validate() override;
  // Stores both logons in the session file ("SourceDB", "TargetDB"), then writes the script.
  void CreateBatchFile() override;
};

// Stores both logons (either may be absent) in a session file's "SourceDB" and "TargetDB"
// sections; the file then holds their passwords, so only its owner may read it.
void StoreLogonsInSession(const std::string& sessionFile, TDBLogonOption* source, TDBLogonOption* target);

// The log and script names proposed for a session file: its extension replaced by ".log" and ".sh".
struct TBatchFileNames {
  std::string LogFile;
  std::string BatchFile;
};
TBatchFileNames BatchFileNamesForSession(const std::string& sessionFile);

// A logon's command-line text as shown to the user: the first password value replaced by "******".
std::string HidePassword(const std::string& text);

}  // namespace quarrow
