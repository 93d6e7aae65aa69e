#include "batch/UCmdLineProcessor.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "app/UMyIniFile.h"
#include "app/UDBImportSettings.h"
#include "batch/UCmdLineCommands.h"
#include "batch/UTerminalProgress.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "platform/FileSystem.h"
#include "platform/StopSignals.h"
#include "platform/TerminalText.h"
#include "platform/TextEncoding.h"
#include "platform/TextUtil.h"
#include "session/UConvertSessionObjectFactory.h"

namespace quarrow {

namespace {

// Error lines of an unattended run also reach the operator: cron mails standard error, and a
// terminal shows it, so names in them are escaped (the log file keeps them as they are).
class TStandardErrorAppender : public TLogAppender {
 public:
  TStandardErrorAppender() { Level = kLogError; }
  void Append(const std::string& text) override {
    TTerminalProgress::ClearLine();
    std::fprintf(stderr, "%s\n", TerminalText(text).c_str());
  }
};

// Attaches an appender to a logger for the lifetime of the scope.
class TAppenderScope {
 public:
  TAppenderScope(TLogger& logger, TLogAppender* appender) : logger_(logger), appender_(appender) {
    if (appender_ != nullptr) logger_.AddAppender(appender_);
  }
  ~TAppenderScope() {
    if (appender_ != nullptr) logger_.RemoveAppender(appender_);
  }
  TAppenderScope(const TAppenderScope&) = delete;
  TAppenderScope& operator=(const TAppenderScope&) = delete;

 private:
  TLogger& logger_;
  TLogAppender* appender_;
};

}  // namespace

std::string TCmdLineParams::Value(std::string_view name) const {
  for (const auto& param : params_) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(param).substr(0, eq), name)) return Trim(param.substr(eq + 1));
  }
  return {};
}

bool TCmdLineParams::HasLogonKeys() const {
  for (const auto& param : params_) {
    size_t eq = param.find('=');
    if (eq == std::string::npos) continue;
    std::string name = LowerCase(param.substr(0, eq));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
  }
  return false;
}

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

std::string ReadTextFile(const std::string& path) { return DecodeText(ReadFileBytes(path)).text; }

std::vector<std::string> ReadTextFileLines(const std::string& path) {
  std::string text = ReadTextFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> params, const TConvertSessionObjectFactory& factory)
    : Params(std::move(params)), factory_(factory) {}

TCmdLineProcessor::~TCmdLineProcessor() = default;

bool TCmdLineProcessor::Execute() {
  if (Params.All().empty()) return false;
  LogFileName = Params.Value("logfile");
  logFile_ = std::make_unique<TFileLogAppender>(LogFileName);
  logFile_->Level = kLogInfo;
  errorOutput_ = std::make_unique<TStandardErrorAppender>();
  TAppenderScope toFile(Log(), logFile_.get());
  TAppenderScope toStandardError(Log(), errorOutput_.get());
  // The engine reports failed items and rows through the global logger.
  TAppenderScope engineErrors(TLog::Global(), errorOutput_.get());
  failed_ = false;
  try {
    bool ok = Process();
    return ok && !failed_;
  } catch (const std::exception& error) {
    Log().Error(error.what());
    return false;
  }
}

TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor(std::vector<std::string> params,
                                                       const TConvertSessionObjectFactory& factory,
                                                       TDBObjectFactory* sourceFactory, TDBObjectFactory* targetFactory)
    : TCmdLineProcessor(std::move(params), factory), sourceFactory_(sourceFactory), targetFactory_(targetFactory) {}

bool TDBConvertCmdLineProcessor::Process() {
  const std::string command = CommandWord(Params);
  Session = Params.Value("session");
  Workspace = Params.Value("workspace");
  SqlFile.clear();
  SqlTarget.clear();
  for (const auto& [key, target] : {std::pair{"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}}) {
    std::string value = Params.Value(key);
    if (!value.empty()) {
      SqlFile = value;
      SqlTarget = target;
      break;
    }
  }
  jobSelected_ = !command.empty() || !Workspace.empty() || !Session.empty() || !SqlFile.empty();
  if (!jobSelected_) return false;
  ParallelItems = TDBImportSettings::Instance().ParallelTables;
  if (std::string parallel = Params.Value("parallel"); !parallel.empty()) {
    ParallelItems = StrToIntDef(parallel, 0);
    if (ParallelItems < 1 || ParallelItems > kMaxParallelTables) {
      Log().Error("parallel=" + parallel + ": give a number of tables from 1 to " + std::to_string(kMaxParallelTables));
      Fail();
      return true;
    }
  }
  if (!ReadQueryTimeout()) return true;
  if (!command.empty()) return RunCommand(command);
  if (!Logon()) return false;
  if (targetFactory_ != nullptr) targetFactory_->GetConnection().SetQueryTimeout(QueryTimeout);
  if (!Workspace.empty()) {
    RunWorkspace();
  } else if (!Session.empty()) {
    RunSession();
  } else {
    ExecuteSqlFile();
  }
  if (StopSignal() != 0) ReportStopped();
  return true;
}

bool TDBConvertCmdLineProcessor::ReadQueryTimeout() {
  QueryTimeout = TDBImportSettings::Instance().QueryTimeout;
  const std::string given = Params.Value("mssql_timeout");
  if (given.empty()) return true;
  int seconds = -1;
  if (given.find_first_not_of("0123456789") == std::string::npos && given.size() <= 9) seconds = std::stoi(given);
  if (seconds < 0) {
    Log().Error("mssql_timeout=" + given + ": give the seconds a statement may take (0 waits for ever)");
    Fail();
    return false;
  }
  QueryTimeout = seconds;
  return true;
}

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
  if (Session.empty() || !FileExists(Session)) return false;
  TMyIniFile ini(Session);
  for (const auto& name : ini.ReadSections()) {
    if (SameText(name, section)) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
  if (sourceFactory_ == nullptr && targetFactory_ == nullptr) return true;
  try {
    const bool hasDBParams = Params.HasLogonKeys();
    const TCmdParams pairs = Params.Pairs();
    bool sourceOk = true;
    if (sourceFactory_ != nullptr) {
      TDBLogon& logon = sourceFactory_->GetLogon();
      if (hasDBParams) {
        sourceOk = logon.LogonFromCmd(pairs);
      } else if (SessionHasSection("SourceDB")) {
        sourceOk = logon.LogonFromIni(Session, "SourceDB");
      } else if (targetFactory_ == sourceFactory_ && SessionHasSection("TargetDB")) {
        sourceOk = logon.LogonFromIni(Session, "TargetDB");
      } else {
        Log().Error("Can not logon Source DB, no cmd params, no ini values.");
        return false;
      }
      if (!sourceOk) return false;
    }
    if (targetFactory_ == sourceFactory_) return sourceOk;
    TDBLogon& logon = targetFactory_->GetLogon();
    if (hasDBParams) return logon.LogonFromCmd(pairs);
    if (SessionHasSection("TargetDB")) return logon.LogonFromIni(Session, "TargetDB");
    Log().Error("Can not logon Target DB, no cmd params, no ini values.");
    return false;
  } catch (const std::exception& error) {
    Log().Error(error.what());
    return false;
  }
}

void TDBConvertCmdLineProcessor::RunWorkspace() {
  if (!FileExists(Workspace)) {
    Log().Error("workspace file: " + Workspace + " not exists.");
    Fail();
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
  for (size_t i = 0; i < lines.size(); ++i) {
    if (StopSignal() != 0) {
      sessionsNotStarted_ = static_cast<int>(lines.size() - i);
      break;
    }
    Session = lines[i];
    RunSession();
  }
}

void TDBConvertCmdLineProcessor::RunSession() {
  if (!FileExists(Session)) {
    Log().Error("session file: " + Session + " not exists.");
    Fail();
    return;
  }
  Log().Info(Session);
  if (!factory_.IsSessionFile(Session)) {
    Log().Error("invalid session file: " + Session);
    Fail();
    return;
  }
  try {
    TConvertSessionCmdHandler handler(factory_);
    handler.ParallelItems = ParallelItems;
    const bool ok = handler.RunSessionFile(Session, LogFileName);
    NoteResults(handler);
    if (!ok) Fail();
  } catch (const std::exception& error) {
    Log().Error(Session + ": " + error.what());
    Fail();
  }
}

void TDBConvertCmdLineProcessor::NoteResults(const TConvertSessionCmdHandler& handler) {
  for (const TItemResult& item : handler.Results) {
    storedByItem_.push_back(item.Name + " " + std::to_string(item.Records) + " rows stored");
  }
  if (StopSignal() != 0 && static_cast<int>(handler.Results.size()) < handler.ItemCount) {
    storedByItem_.push_back(std::to_string(handler.ItemCount - static_cast<int>(handler.Results.size())) +
                            " table(s) not started");
  }
}

void TDBConvertCmdLineProcessor::ExecuteSqlFile() {
  TDBObjectFactory* factory = nullptr;
  if (SqlTarget == "source") factory = sourceFactory_;
  if (SqlTarget == "dest") factory = targetFactory_;
  if (SqlTarget == "check") factory = sourceFactory_ != nullptr ? sourceFactory_ : targetFactory_;
  if (factory == nullptr) {
    Log().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    Fail();
    return;
  }
  Log().Info("start execute sql.");
  TUniSqlExecutor executor(&factory->GetConnection());
  try {
    std::string script = ReadTextFile(SqlFile);
    Log().Info(script);
    executor.Execute(script);
  } catch (const std::exception& error) {
    Log().Error(std::string("exception: ") + error.what());
    Fail();
  }
  Log().Info("end execute sql.");
}

bool TConvertSessionCmdHandler::RunSessionFile(const std::string& sessionFile, const std::string& logFile) {
  std::unique_ptr<TConvertSession> session = factory_.LoadSession(sessionFile);
  return RunSession(*session, sessionFile, logFile);
}

bool TConvertSessionCmdHandler::RunSession(TConvertSession& session, const std::string& sessionFile,
                                           const std::string& logFile) {
  std::unique_ptr<TOutputer> outputer = factory_.NewOutputer(sessionFile, logFile);
  std::unique_ptr<TConvertSessionExecutor> executor = factory_.NewSessionExecutor(sessionFile);
  executor->SetSession(&session);
  executor->SetOutputer(outputer.get());
  executor->ParallelItems = ParallelItems;
  bool ok;
  {
    TTerminalProgress progress(*executor);
    ok = executor->Execute() && executor->AllSucceeded();
  }
  Results = executor->Results;
  ItemCount = executor->ItemCount;
  executor.reset();
  outputer.reset();
  return ok;
}

}  // namespace quarrow
