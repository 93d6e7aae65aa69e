#pragma once
// Unattended runs: the command-line parameters log both sides on and select one job (a session
// file, a workspace of session files, or a SQL script on one side). Messages go to the log file
// named by "logfile"; error lines also to standard error.
#include <memory>
#include <string>
#include <vector>

#include "base/ULog.h"
#include "batch/URunSummary.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/ULogonOption.h"

namespace quarrow {

class TConvertSessionObjectFactory;
class TDBObjectFactory;
class TDBConvertObjectFactory;
class TDBLogon;
class TConvertSessionExecutor;
class TConvertSession;
class TConvertSessionCmdHandler;
class TRunContext;
struct TCopyRequest;

// "name=value" parameters: names without regard to letter case, the first occurrence wins, values
// trimmed; a parameter without "=" matches no name.
class TCmdLineParams {
 public:
  explicit TCmdLineParams(std::vector<std::string> params) : params_(std::move(params)) {}
  const std::vector<std::string>& All() const { return params_; }
  // The trimmed value of the first parameter called `name`; empty when there is none.
  std::string Value(std::string_view name) const;
  // Whether a name=value parameter's name contains "database" or "server", which switches both
  // logons to command-line keys.
  bool HasLogonKeys() const;
  // Whether a flag ("--dry-run") stands among the parameters.
  bool HasFlag(std::string_view flag) const;
  TCmdParams Pairs() const;

 private:
  std::vector<std::string> params_;
};

class TCmdLineProcessor : public TObject {
 public:
  TCmdLineProcessor(std::vector<std::string> params, const TConvertSessionObjectFactory& factory);
  ~TCmdLineProcessor() override;

  TCmdLineParams Params;
  // "logfile", else a new file of the run logs' folder.
  std::string LogFileName;
  // "-q": standard error shows errors only (no summary, no warnings).
  bool Quiet = false;
  // What the run did; complete once Execute returns.
  TRunSummary Summary;
  // "result=FILE": the summary as JSON with `exitStatus`.
  void WriteResultFile(int exitStatus) const;

  // Runs the job; false when nothing ran or anything of it failed.
  bool Execute();
  // Whether a job was named at all (false: nothing to do).
  bool JobSelected() const { return jobSelected_; }
  // The job's keys were refused before anything ran.
  bool UsageError() const { return usageError_; }

 protected:
  virtual bool Process() { return false; }
  TLogger& Log() { return TLog::GetLogger("cmdline"); }
  // Something of the job failed; the run ends with a failure status.
  void Fail() { failed_ = true; }
  // A failure whose log line keeps its text while standard error says it in the user's terms
  // (which file, which side, which host:port).
  void ReportError(const std::string& logged, const std::string& shown);

  const TConvertSessionObjectFactory& factory_;
  bool jobSelected_ = false;
  bool failed_ = false;
  bool usageError_ = false;
  // Sessions ran: the summary table ends the log and standard error.
  bool summaryWanted_ = false;
  // The summary table into the log and (unless -q) onto standard error.
  void ShowSummary();

 private:
  void EndSummary();

  std::unique_ptr<TFileLogAppender> logFile_;
  std::unique_ptr<TLogAppender> errorOutput_;
  std::unique_ptr<TMemoryLogAppender> errorLines_;
};

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
 public:
  // Runs in `context` (its databases, settings and stop request), which outlives the processor.
  TDBConvertCmdLineProcessor(std::vector<std::string> params, const TConvertSessionObjectFactory& factory,
                             TRunContext& context);

  std::string Workspace;
  std::string Session;
  // "parallel": tables of a tables-to-tables session converted at once.
  int ParallelItems = 1;
  std::string SqlFile;
  std::string SqlTarget;
  // "mssql_timeout", else [DBImport] QueryTimeout: seconds a statement on the target may take;
  // 0 waits for ever.
  int QueryTimeout = 0;
  // "strict=1": columns of a table session paired by position under other names fail the table.
  bool StrictColumnNames = false;
  // "--dry-run": log on, resolve and print the plan; write nothing.
  bool DryRun = false;

 protected:
  bool Process() override;

 private:
  bool ReadQueryTimeout();
  // The logons of the start: from the logon keys or the sections of the file given by "session";
  // for a workspace, a side with neither is left to the listed sessions' own sections.
  bool Logon();
  // A listed session of a workspace logs a side on with its own section of that side, when it has
  // one, else with the start's logon; a side already logged on that way is kept.
  bool LogonForListedSession();
  // A side's logon from `file`'s `section` (logon keys replacing their own values), else from
  // the keys.
  bool LogonSide(TDBObjectFactory& factory, const std::string& side, const std::string& file,
                 const std::string& section);
  // Where a logon goes, as the user named it: server address and database, and whence the logon.
  std::string LogonWhere(TDBLogon& logon, bool fromFile, const std::string& file, const std::string& section) const;
  static bool FileHasSection(const std::string& file, const std::string& section);
  // The section the source side logs on with from `file`.
  std::string SourceSection(const std::string& file) const;
  void ReportMissingSession();
  // After a stop signal: the line that ends the log and standard error, with the rows each item
  // that ran has stored.
  void ReportStopped();
  bool SessionHasSection(const std::string& section) const;
  void RunWorkspace();
  void RunSession();
  void ExecuteSqlFile();
  // The commands named by a first word ("copy", "script"), in UCmdLineCommands.cpp; false when
  // the logon failed.
  bool RunCommand(const std::string& command);
  void RunCopy(const TCopyRequest& request);
  void RunScript();
  // What the items of a run stored, for the line a stop signal ends the run with.
  void NoteResults(const TConvertSessionCmdHandler& handler);

  TRunContext& context_;
  TDBObjectFactory* sourceFactory_;
  TDBObjectFactory* targetFactory_;
  // What each side is logged on with: kStartLogon, a listed session's section, or empty (none).
  static constexpr const char* kStartLogon = "start";
  std::string startSession_;
  std::string sourceLogon_;
  std::string targetLogon_;
  std::vector<std::string> storedByItem_;  // "item: N rows stored", in the order the items ran
  int sessionsNotStarted_ = 0;
};

// Runs one session file with the log outputer.
class TConvertSessionCmdHandler {
 public:
  // Sessions run in `context`.
  TConvertSessionCmdHandler(const TConvertSessionObjectFactory& factory, TRunContext& context)
      : factory_(factory), context_(context) {}
  // Tables of a tables-to-tables session converted at once.
  int ParallelItems = 1;
  bool StrictColumnNames = false;
  // True when every item of the session ended "Success".
  bool RunSessionFile(const std::string& sessionFile, const std::string& logFile);
  // The same for a session built in memory and bound to the handler's context.
  bool RunSession(TConvertSession& session, const std::string& logFile);
  // The items of the last run, and how many the session has.
  std::vector<TItemResult> Results;
  int ItemCount = 0;

 private:
  const TConvertSessionObjectFactory& factory_;
  TRunContext& context_;
};

// The lines of a text file as the platform loads text: a byte-order mark selects UTF-8 or
// UTF-16; lines end at LF or CR LF and are kept as they stand otherwise.
std::vector<std::string> ReadTextFileLines(const std::string& path);
std::string ReadTextFile(const std::string& path);

}  // namespace quarrow
