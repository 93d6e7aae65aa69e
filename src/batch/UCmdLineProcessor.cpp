/*
 * Parses name=value parameters and runs one unattended job: a command word, a workspace of session
 * files, one session file, or a SQL script on one side. Execute attaches the run's appenders to
 * the "cmdline" logger and to the global logger: a log file, a standard-error appender whose level
 * follows -q and -v, and an in-memory collector of error lines. It then calls the virtual Process
 * and closes the summary on every way out. TDBConvertCmdLineProcessor::Process checks the options
 * before any logon, takes the session run lock, logs the sides on and dispatches. Failures on the
 * way set failed_ through Fail instead of stopping the run. A workspace's per-session logons are
 * tracked in sourceLogon_ and targetLogon_, so an unchanged logon is not repeated, and
 * TConvertSessionCmdHandler runs one session and keeps its item results.
 */
#include "batch/UCmdLineProcessor.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "base/UMyIniFile.h"
#include "batch/UCmdLineCommands.h"
#include "batch/UDryRun.h"
#include "batch/URunLog.h"
#include "batch/USessionRunLock.h"
#include "batch/UTerminalProgress.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "engine/UDBImportSettings.h"
#include "engine/URunContext.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "platform/TerminalText.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UConvertTypeOptions.h"

namespace quarrow {

namespace {

// Error lines of an unattended run also reach the operator: cron mails standard error, and a
// terminal shows it, so names in them are escaped (the log file keeps them as they are).
class TStandardErrorAppender : public TLogAppender {
 public:
  // Warnings too: a column loaded by position into another name is worth a look.
  TStandardErrorAppender() { Level = kLogWarn; }
  // Each line is passed through TerminalText before TTerminalProgress prints it; ShowSummary and
  // ReportError also call Append directly, so their lines skip the Level filter.
  void Append(const std::string& text) override { TTerminalProgress::PrintLine(TerminalText(text)); }
};

// Attaches an appender to a logger for the lifetime of the scope.
class TAppenderScope {
 public:
  // A null appender is accepted and leaves the logger untouched, so a scope can be declared
  // whether or not the appender exists.
  TAppenderScope(TLogger& logger, TLogAppender* appender) : logger_(logger), appender_(appender) {
    if (appender_ != nullptr) logger_.AddAppender(appender_);
  }
  // The appenders are owned by the processor's members, so the scope only detaches them and never
  // deletes them.
  ~TAppenderScope() {
    if (appender_ != nullptr) logger_.RemoveAppender(appender_);
  }
  // Copying would detach the same appender twice, once from each copy's destructor.
  TAppenderScope(const TAppenderScope&) = delete;
  TAppenderScope& operator=(const TAppenderScope&) = delete;

 private:
  TLogger& logger_;
  TLogAppender* appender_;
};

}  // namespace

// The name part ends at the first '=', so "session=a=b" gives "a=b". For ["Session= x.ini ",
// "session=y"], Value("session") returns "x.ini": the first match, trimmed. Parameters without '='
// (flags, command words) are skipped.
std::string TCmdLineParams::Value(std::string_view name) const {
  for (const auto& param : params_) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(param).substr(0, eq), name)) return Trim(param.substr(eq + 1));
  }
  return {};
}

// The whole parameter is compared without regard to letter case, so "-Q" matches "-q" but "-q=1"
// does not.
bool TCmdLineParams::HasFlag(std::string_view flag) const {
  for (const auto& param : params_) {
    if (SameText(param, flag)) return true;
  }
  return false;
}

// A substring test on the lowered name: "sqlite_database", "mssql_server" or any other name
// holding either word counts.
bool TCmdLineParams::HasLogonKeys() const {
  for (const auto& param : params_) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    std::string name = LowerCase(param.substr(0, eq));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
  }
  return false;
}

// Names keep their spelling and their order of first appearance: ["a=1", "A=2", "b=3"] gives
// ("a","1"), ("b","3").
TCmdParams TCmdLineParams::Pairs() const {
  TCmdParams pairs;
  for (const auto& param : params_) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    // First occurrence wins: a later duplicate is not handed on.
    std::string name = param.substr(0, eq);
    bool seen = false;
    for (const auto& [key, value] : pairs) seen = seen || SameText(key, name);
    if (!seen) pairs.emplace_back(name, Trim(param.substr(eq + 1)));
  }
  return pairs;
}

// Only the decoded text of DecodeText's result is kept.
std::string ReadTextFile(const std::string& path) { return DecodeText(ReadFileBytes(path)).text; }

// "a\r\nb\n" gives "a" and "b"; "a\n\nb" gives "a", "", "b". There is no empty last line after a
// final LF, an empty file gives no lines, and a CR not before an LF stays in its line.
std::vector<std::string> ReadTextFileLines(const std::string& path) {
  std::string text = ReadTextFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // The end > start test keeps an empty line from looking back at the previous line's last
    // character.
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> params, const TConvertSessionObjectFactory& factory)
    : Params(std::move(params)), factory_(factory) {}

TCmdLineProcessor::~TCmdLineProcessor() = default;

// Runs from TSummaryEnd's destructor in Execute, while the appender scopes are still attached. The
// error level prefix is cut from each collected error line so the summary shows the message alone.
void TCmdLineProcessor::EndSummary() {
  Summary.Ended = SummaryTimeStamp();
  const std::string_view prefix = LogLevelPrefix(kLogError);
  for (const std::string& line : errorLines_->Lines) {
    Summary.Errors.push_back(line.starts_with(prefix) ? line.substr(prefix.size()) : line);
  }
}

// Nothing is shown until NoteResults has marked that sessions ran.
void TCmdLineProcessor::ShowSummary() {
  if (!summaryWanted_) return;
  for (const std::string& line : SummaryTable(Summary)) {
    // The log gets it as info lines; standard error unless -q asked for errors only.
    const int level = errorOutput_->Level;
    // Raised above fatal so Log().Info reaches the log file but not standard error; the next line
    // restores the level. The table therefore appears once on standard error, even with -v.
    errorOutput_->Level = kLogFatal + 1;
    Log().Info(line);
    errorOutput_->Level = level;
    if (!Quiet) errorOutput_->Append(line);
  }
}

// Without "result" nothing is written. A write failure is printed to standard error and leaves
// both the summary and the failure flag as they are.
void TCmdLineProcessor::WriteResultFile(int exitStatus) const {
  const std::string path = Params.Value("result");
  if (path.empty()) return;
  try {
    WriteFileAtomically(path, SummaryJson(Summary, exitStatus));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", TerminalText("result=" + path + ": " + error.what()).c_str());
  }
}

// Uses the same level trick as ShowSummary: `logged` reaches the log file and the error collector,
// and standard error gets `shown` instead. Before Execute has made errorOutput_, only the logger
// is called. Every path ends in Fail.
void TCmdLineProcessor::ReportError(const std::string& logged, const std::string& shown) {
  const int level = errorOutput_ ? errorOutput_->Level : kLogError;
  if (errorOutput_) errorOutput_->Level = kLogFatal + 1;
  Log().Error(logged);
  if (errorOutput_) {
    errorOutput_->Level = level;
    errorOutput_->Append(shown);
  }
  Fail();
}

bool TCmdLineProcessor::Execute() {
  // No parameters: false before any log file is made, and JobSelected stays false.
  if (Params.All().empty()) return false;
  Summary = {};
  Summary.Started = SummaryTimeStamp();
  LogFileName = Params.Value("logfile");
  if (LogFileName.empty()) {
    try {
      LogFileName = NewRunLogFile();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", TerminalText(std::string("No run log: ") + error.what()).c_str());
    }
  }
  // The file takes info lines and above, whatever -q or -v asks of standard error.
  logFile_ = std::make_unique<TFileLogAppender>(LogFileName);
  logFile_->Level = kLogInfo;
  Quiet = Params.HasFlag("-q");
  errorOutput_ = std::make_unique<TStandardErrorAppender>();
  // -q: errors only; -v: every line, debug included.
  errorOutput_->Level = Params.HasFlag("-v") ? kLogDebug : Quiet ? kLogError : kLogWarn;
  errorLines_ = std::make_unique<TMemoryLogAppender>();
  errorLines_->Level = kLogError;
  TAppenderScope toFile(Log(), logFile_.get());
  TAppenderScope toStandardError(Log(), errorOutput_.get());
  // The engine reports failed items and rows through the global logger.
  TAppenderScope engineErrors(TLog::Global(), errorOutput_.get());
  // The collector sits on both loggers, so engine failures reported through the global logger also
  // reach Summary.Errors.
  TAppenderScope keptErrors(Log(), errorLines_.get());
  TAppenderScope keptEngineErrors(TLog::Global(), errorLines_.get());
  failed_ = false;
  // Declared after the appender scopes, so it is destroyed before them, on a normal return and
  // when an exception leaves Process.
  struct TSummaryEnd {
    TCmdLineProcessor& processor;
    ~TSummaryEnd() { processor.EndSummary(); }
  } summaryEnd{*this};
  try {
    // Process returns false when no job was selected or a logon failed; failed_ catches the
    // failures Process reported while still returning true.
    bool ok = Process();
    return ok && !failed_;
  } catch (const std::exception& error) {
    Log().Error(error.what());
    return false;
  }
}

// Either factory may be null, and both may be the same object; the logon code checks for each of
// these cases.
TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor(std::vector<std::string> params,
                                                       const TConvertSessionObjectFactory& factory,
                                                       TRunContext& context)
    : TCmdLineProcessor(std::move(params), factory),
      context_(context),
      sourceFactory_(context.Databases.Source),
      targetFactory_(context.Databases.Target) {}

bool TDBConvertCmdLineProcessor::Process() {
  const std::string command = CommandWord(Params);
  Session = Params.Value("session");
  DryRun = Params.HasFlag("--dry-run");
  Workspace = Params.Value("workspace");
  SqlFile.clear();
  SqlTarget.clear();
  // The first key found in this order wins: "sql=a.sql dest_sql=b.sql" gives SqlFile "b.sql" on
  // "dest".
  for (const auto& [key, target] : {std::pair{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}}) {
    std::string value = Params.Value(key);
    if (!value.empty()) {
      SqlFile = value;
      SqlTarget = target;
      break;
    }
  }
  // Without a command, workspace, session or SQL file Process returns false and the caller can
  // tell from JobSelected that nothing was asked.
  jobSelected_ = !command.empty() || !Workspace.empty() || !Session.empty() || !SqlFile.empty();
  if (!jobSelected_) return false;
  ParallelItems = context_.Settings.ParallelTables;
  if (std::string parallel = Params.Value("parallel"); !parallel.empty()) {
    // A non-number gives 0 and fails the range check. The return true that follows marks a
    // selected job that failed, not one that never ran.
    ParallelItems = StrToIntDef(parallel, 0);
    if (ParallelItems < 1 || ParallelItems > kMaxParallelTables) {
      Log().Error("parallel=" + parallel + ": give a number of tables from 1 to " + std::to_string(kMaxParallelTables));
      Fail();
      return true;
    }
  }
  if (!ReadQueryTimeout()) return true;
  // Only "1", "0" or no value are accepted; "yes" is refused.
  if (const std::string strict = Params.Value("strict"); strict == "1") {
    StrictColumnNames = true;
  } else if (!strict.empty() && strict != "0") {
    Log().Error("strict=" + strict + ": give 1 (or 0)");
    Fail();
    return true;
  }
  // Commands are dispatched before the file checks, the run lock and the logon of this method.
  if (!command.empty()) return RunCommand(command);
  // Said before the logon, which would otherwise fail for want of the file's logon sections.
  if (!Workspace.empty() && !FileExists(Workspace)) {
    ReportError("workspace file: " + Workspace + " not exists.", "workspace file not found: " + Workspace);
    return true;
  }
  if (Workspace.empty() && !Session.empty() && !FileExists(Session)) {
    ReportMissingSession();
    return true;
  }
  // Refused before the logon: the run that holds the lock is busy with the same tables.
  std::string refusal;
  // Only a single session file is locked here, and not on a dry run; a workspace locks each listed
  // session in RunWorkspace. The lock is held until Process returns, across the logon and the run.
  const auto runLock = Workspace.empty() && !DryRun ? LockSessionRun(Session, refusal) : nullptr;
  if (!refusal.empty()) {
    ReportError(refusal, refusal);
    return true;
  }
  // LogonSide has already reported the failure.
  if (!Logon()) return false;
  // Only the target side gets the statement timeout.
  if (targetFactory_ != nullptr) targetFactory_->GetConnection().SetQueryTimeout(QueryTimeout);
  if (!Workspace.empty()) {
    RunWorkspace();
  } else if (!Session.empty()) {
    RunSession();
  } else {
    ExecuteSqlFile();
  }
  // The stop line, when there is one, stays the last line of the log and of standard error.
  ShowSummary();
  if (StopSignal() != 0) ReportStopped();
  return true;
}

// The setting is taken first, so a missing or refused key leaves QueryTimeout defined.
bool TDBConvertCmdLineProcessor::ReadQueryTimeout() {
  QueryTimeout = context_.Settings.QueryTimeout;
  const std::string given = Params.Value("mssql_timeout");
  if (given.empty()) return true;
  int seconds = -1;
  // At most nine digits fit an int, so stoi cannot overflow. "30" gives 30 and "0" is accepted;
  // "-5", "1e3" and "abc" stay -1 and are refused.
  if (given.find_first_not_of("0123456789") == std::string::npos && given.size() <= 9) seconds = std::stoi(given);
  if (seconds < 0) {
    Log().Error("mssql_timeout=" + given + ": give the seconds a statement may take (0 waits for ever)");
    Fail();
    return false;
  }
  QueryTimeout = seconds;
  return true;
}

// For example, "Stopped by SIGINT: orders 120 rows stored, 2 table(s) not started; 3 session
// file(s) not started".
void TDBConvertCmdLineProcessor::ReportStopped() {
  const int signal = StopSignal();
  std::string line = std::string("Stopped by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal");
  if (storedByItem_.empty()) {
    line += ": no rows stored";
  } else {
    line += ": ";
    for (size_t i = 0; i < storedByItem_.size(); ++i) line += (i ? ", " : "") + storedByItem_[i];
  }
  if (sessionsNotStarted_ > 0) line += "; " + std::to_string(sessionsNotStarted_) + " session file(s) not started";
  Log().Error(line);
  Fail();
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
  return FileHasSection(Session, section);
}

// An empty or missing file has no sections; section names compare without regard to letter case.
bool TDBConvertCmdLineProcessor::FileHasSection(const std::string& file, const std::string& section) {
  if (file.empty() || !FileExists(file)) return false;
  TMyIniFile ini(file);
  for (const auto& name : ini.ReadSections()) {
    if (SameText(name, section)) return true;
  }
  return false;
}

std::string TDBConvertCmdLineProcessor::SourceSection(const std::string& file) const {
  // One factory for both sides takes the target's section when the file has no source section.
  return !FileHasSection(file, "SourceDB") && targetFactory_ == sourceFactory_ ? "TargetDB" : "SourceDB";
}

// startSession_ keeps the "session" file, so the listed sessions of a workspace can fall back to
// its logon sections later.
bool TDBConvertCmdLineProcessor::Logon() {
  startSession_ = Session;
  sourceLogon_.clear();
  targetLogon_.clear();
  if (sourceFactory_ == nullptr && targetFactory_ == nullptr) return true;
  // A workspace whose listed sessions bring their own logon sections needs none at the start.
  const bool startOptional = !Workspace.empty() && !Params.HasLogonKeys();
  if (sourceFactory_ != nullptr) {
    const std::string section = SourceSection(Session);
    if (!startOptional || SessionHasSection(section)) {
      if (!LogonSide(*sourceFactory_, "source", Session, section)) return false;
      sourceLogon_ = kStartLogon;
    }
  }
  // One factory serves both sides, so the source logon was the only one needed.
  if (targetFactory_ == sourceFactory_) return true;
  if (startOptional && !SessionHasSection("TargetDB")) return true;
  if (!LogonSide(*targetFactory_, "target", Session, "TargetDB")) return false;
  targetLogon_ = kStartLogon;
  return true;
}

// Side.current refers to sourceLogon_ or targetLogon_, so updating it records what each member
// side is now logged on with.
bool TDBConvertCmdLineProcessor::LogonForListedSession() {
  struct Side {
    TDBObjectFactory* factory;
    const char* name;
    std::string section;
    std::string& current;
  };
  std::vector<Side> sides;
  if (sourceFactory_ != nullptr) sides.push_back({sourceFactory_, "source", SourceSection(Session), sourceLogon_});
  if (targetFactory_ != nullptr && targetFactory_ != sourceFactory_) {
    sides.push_back({targetFactory_, "target", "TargetDB", targetLogon_});
  }
  for (Side& side : sides) {
    // The listed file's own section, else the logon of the start; the same logon is kept as it is.
    const bool own = FileHasSection(Session, side.section);
    // `wanted` is the section's text ("[TargetDB]\n" plus its lines) or kStartLogon. Two listed
    // sessions with identical [TargetDB] lines therefore log the target on only once.
    std::string wanted = kStartLogon;
    if (own) {
      TMyIniFile ini(Session);
      wanted = "[" + side.section + "]\n";
      for (const std::string& line : ini.ReadSectionValues(side.section)) wanted += line + "\n";
    }
    if (wanted == side.current) continue;
    // Cleared before the attempt, so a failed logon leaves the side marked as logged on with
    // nothing and the next session retries it.
    side.current.clear();
    if (own) {
      if (!LogonSide(*side.factory, side.name, Session, side.section)) return false;
    } else {
      // The source section is worked out again for the start file, which may lack [SourceDB] when
      // one factory serves both sides.
      const std::string section = side.factory == sourceFactory_ ? SourceSection(startSession_) : side.section;
      if (!LogonSide(*side.factory, side.name, startSession_, section)) return false;
    }
    side.current = wanted;
  }
  return true;
}

bool TDBConvertCmdLineProcessor::LogonSide(TDBObjectFactory& factory, const std::string& side,
                                           const std::string& file, const std::string& section) {
  TDBLogon& logon = factory.GetLogon();
  const bool fromFile = FileHasSection(file, section);
  // Refused only when neither the file's section nor any logon key can supply the logon.
  if (!fromFile && !Params.HasLogonKeys()) {
    const bool source = side == "source";
    ReportError(std::string("Can not logon ") + (source ? "Source" : "Target") + " DB, no cmd params, no ini values.",
                "no logon for the " + side + ": give " +
                    (source ? "sqlite_database=FILE" : "mssql_server=HOST mssql_database=DB") +
                    ", or a session file with a [" + section + "] section");
    return false;
  }
  try {
    // Keys beside a session file's logon replace just their own values of it.
    const bool ok = fromFile ? logon.LogonFromIni(file, section, Params.Pairs()) : logon.LogonFromCmd(Params.Pairs());
    if (!ok) ReportError("Can not logon " + side + " DB.", "cannot log on to the " + side + " " + LogonWhere(logon, fromFile, file, section));
    return ok;
  } catch (const std::exception& error) {
    ReportError(error.what(), "cannot log on to the " + side + " " + LogonWhere(logon, fromFile, file, section) + ": " + error.what());
    return false;
  }
}

// Reads as "(PLACE; logon from session file FILE [SECTION])", where PLACE is the logon option's
// own description and the second part appears only for a file logon.
std::string TDBConvertCmdLineProcessor::LogonWhere(TDBLogon& logon, bool fromFile, const std::string& file,
                                                   const std::string& section) const {
  return "(" + logon.GetLogonOption().PlaceDescription() +
         (fromFile ? "; logon from session file " + file + " [" + section + "]" : "") + ")";
}

void TDBConvertCmdLineProcessor::RunWorkspace() {
  // Checked again because RunCommand paths or a future caller may arrive here without Process's
  // check.
  if (!FileExists(Workspace)) {
    ReportError("workspace file: " + Workspace + " not exists.", "workspace file not found: " + Workspace);
    return;
  }
  Log().Info(Workspace);
  std::vector<std::string> lines;
  try {
    lines = ReadTextFileLines(Workspace);
  } catch (const std::exception& error) {
    Log().Error("workspace file: " + Workspace + ": " + error.what());
    Fail();
    return;
  }
  // Lines are session paths taken as they stand; a line naming no existing file skips the logon
  // and reaches RunSession, which reports it missing.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (StopSignal() != 0) {
      sessionsNotStarted_ = static_cast<int>(lines.size() - i);
      break;
    }
    Session = lines[i];
    std::string refusal;
    // A lock per listed session; it is released at the end of the iteration, before the next
    // session is locked.
    const auto runLock = DryRun ? nullptr : LockSessionRun(Session, refusal);
    if (!refusal.empty()) {
      ReportError(refusal, refusal);
      continue;
    }
    // A session that can not log on fails; the ones after it still run.
    if (FileExists(Session) && !LogonForListedSession()) continue;
    RunSession();
  }
}

void TDBConvertCmdLineProcessor::ReportMissingSession() {
  ReportError("session file: " + Session + " not exists.", "session file not found: " + Session);
}

void TDBConvertCmdLineProcessor::RunSession() {
  if (!FileExists(Session)) {
    ReportMissingSession();
    return;
  }
  Log().Info(Session);
  if (!factory_.IsSessionFile(Session)) {
    Log().Error("invalid session file: " + Session);
    Fail();
    return;
  }
  // A dry run prints the plan to standard output, flushed so it comes before later error lines,
  // and runs nothing.
  if (DryRun) {
    try {
      if (!PlanSessionFile(factory_, context_, Session, StrictColumnNames, std::cout)) Fail();
    } catch (const std::exception& error) {
      ReportError(Session + ": " + error.what(), "session file " + Session + ": " + error.what());
    }
    std::cout.flush();
    return;
  }
  try {
    TConvertSessionCmdHandler handler(factory_, context_);
    handler.ParallelItems = ParallelItems;
    handler.StrictColumnNames = StrictColumnNames;
    const bool ok = handler.RunSessionFile(Session, LogFileName);
    // Results are noted before `ok` is checked, so a failed session's finished items still reach
    // the summary and the stop line.
    NoteResults(handler);
    if (!ok) Fail();
  } catch (const std::exception& error) {
    Log().Error(Session + ": " + error.what());
    Fail();
  }
}

// summaryWanted_ is set even for a session whose run recorded no items.
void TDBConvertCmdLineProcessor::NoteResults(const TConvertSessionCmdHandler& handler) {
  summaryWanted_ = true;
  Summary.Items.insert(Summary.Items.end(), handler.Results.begin(), handler.Results.end());
  for (const TItemResult& item : handler.Results) {
    storedByItem_.push_back(item.Name + " " + std::to_string(item.Records) + " rows stored");
  }
  // After a stop, a session of 5 items with 2 results adds "3 table(s) not started".
  if (StopSignal() != 0 && static_cast<int>(handler.Results.size()) < handler.ItemCount) {
    storedByItem_.push_back(std::to_string(handler.ItemCount - static_cast<int>(handler.Results.size())) +
                            " table(s) not started");
  }
}

void TDBConvertCmdLineProcessor::ExecuteSqlFile() {
  TDBObjectFactory* factory = nullptr;
  if (SqlTarget == "source") factory = sourceFactory_;
  if (SqlTarget == "dest") factory = targetFactory_;
  // "check" runs on the source side when there is one, else on the target side.
  if (SqlTarget == "check") factory = sourceFactory_ != nullptr ? sourceFactory_ : targetFactory_;
  if (factory == nullptr) {
    Log().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    Fail();
    return;
  }
  if (DryRun) {
    // The dry run names the side without reading the script.
    std::cout << "SQL script " << SqlFile << " would run on the " << (factory == targetFactory_ ? "target" : "source")
              << "; dry run, not run\n";
    return;
  }
  Log().Info("start execute sql.");
  TUniSqlExecutor executor(&factory->GetConnection());
  try {
    std::string script = ReadTextFile(SqlFile);
    // The whole script is logged before it runs.
    Log().Info(script);
    executor.Execute(script);
  } catch (const std::exception& error) {
    Log().Error(std::string("exception: ") + error.what());
    Fail();
  }
  Log().Info("end execute sql.");
}

// The loaded session is dereferenced without a null check.
bool TConvertSessionCmdHandler::RunSessionFile(const std::string& sessionFile, const std::string& logFile) {
  std::unique_ptr<TConvertSession> session = factory_.LoadSession(sessionFile, &context_);
  return RunSession(*session, logFile);
}

bool TConvertSessionCmdHandler::RunSession(TConvertSession& session, const std::string& logFile) {
  auto outputer = std::make_unique<TLogConvertOutputer>();
  outputer->SetLogFile(logFile);
  auto executor = std::make_unique<TConvertSessionExecutor>();
  executor->SetSession(&session);
  executor->SetOutputer(outputer.get());
  executor->ParallelItems = ParallelItems;
  executor->StrictColumnNames = StrictColumnNames;
  bool ok;
  {
    // The progress display lives only while Execute runs; ok needs both a completed run and every
    // item succeeding.
    TTerminalProgress progress(*executor);
    ok = executor->Execute() && executor->AllSucceeded();
  }
  Results = executor->Results;
  ItemCount = executor->ItemCount;
  // The executor holds a raw pointer to the outputer, so it is destroyed first.
  executor.reset();
  outputer.reset();
  return ok;
}

}  // namespace quarrow
