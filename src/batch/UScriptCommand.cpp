#include "batch/UScriptCommand.h"

#include <filesystem>
#include <stdexcept>

#include "base/UMyIniFile.h"
#include "batch/UBatchOptions.h"
#include "batch/UCmdLineProcessor.h"
#include "platform/FileSystem.h"
#include "session/UConvertSessionObjectFactory.h"

namespace quarrow {

namespace {

// cron and systemd start a job in the home folder: every path of the script is absolute.
std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).lexically_normal().string(); }

bool HasSection(const std::string& file, const char* section) {
  TMyIniFile ini(file);
  return ini.SectionExists(section);
}

}  // namespace

TScriptRequest TScriptRequest::FromParams(const TCmdLineParams& params) {
  TScriptRequest r;
  const std::string session = params.Value("session");
  r.ScriptFile = params.Value("out");
  if (session.empty()) throw std::invalid_argument("script: give session=FILE, the session the script runs");
  if (r.ScriptFile.empty()) throw std::invalid_argument("script: give out=FILE.sh, the script to write");
  r.SessionFile = Absolute(session);
  const std::string log = params.Value("logfile");
  r.LogFile = log.empty() ? BatchFileNamesForSession(r.SessionFile).LogFile : Absolute(log);
  return r;
}

void WriteSessionScript(const TScriptRequest& request, const TConvertSessionObjectFactory& factory,
                        TDBLogonOption* source, TDBLogonOption* target) {
  if (!FileExists(request.SessionFile)) throw std::runtime_error("session file not found: " + request.SessionFile);
  if (!factory.IsSessionFile(request.SessionFile)) {
    throw std::runtime_error("invalid session file: " + request.SessionFile + " (give a .uld, .ulq, .uls or .ula file)");
  }
  if (source == nullptr || target == nullptr) {
    for (const char* section : {"SourceDB", "TargetDB"}) {
      if (HasSection(request.SessionFile, section)) continue;
      throw std::runtime_error("session file " + request.SessionFile + " has no [" + section +
                               "] section, so the script could not log on: give the logon keys (sqlite_database=, "
                               "mssql_server=, ...) with the script command to store them in it");
    }
  }
  TLogonBatchOptions options;
  options.SourceOption = source;
  options.TargetOption = target;
  options.SessionFile = request.SessionFile;
  options.LogFile = request.LogFile;
  options.BatchFile = request.ScriptFile;
  if (!options.Validate()) throw std::runtime_error(options.Error);
  options.CreateBatchFile();
}

}  // namespace quarrow
