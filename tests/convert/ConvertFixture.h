#pragma once
// A running application with a SQLite file as the source and the TDS test server as the target,
// sessions written as files and run through the session executor with the log outputer, each run
// in a context of the application's connections and the settings as the test left them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/UClassRegistrations.h"
#include "app/UDBConvertApp.h"
#include "app/UQuarrow.h"
#include "convert/UConvertSessionExecutor.h"
#include "db/UDBObjectFactory.h"
#include "db/UniQuery.h"
#include "engine/URunContext.h"
#include "platform/FileSystem.h"
#include "session/UDBToDBSessionObjectFactory.h"
#include "support/LoadSettingsGuard.h"
#include "support/TdsTestServer.h"
#include "support/TempDir.h"
#include "support/TestConnections.h"

namespace quarrow::test {

// The result of one run: what Execute answered, each item's result and the log file's lines
// without their time stamps.
struct RunOutcome {
  bool executed = false;
  std::vector<TItemResult> items;
  std::string log;
  int totalConverted = 0;
};

class ConvertFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    TQuarrow& app = TQuarrow::Instance("quarrow", {"session=x.uld"});
    TUniConnection& source = app.SourceDBFactory()->GetConnection();
    source.Database = SourcePath();
    source.SpecificOptions.push_back("ForceCreateDatabase=True");
    source.Open();
    TUniConnection& target = app.DestDBFactory()->GetConnection();
    PointAtTestServer(target, server);
    target.Open();
    factory = TDBToDBSessionObjectFactory::Create();
  }
  void TearDown() override { TApp::FreeInstance(); }

  std::string SourcePath() { return dir.File("source.db"); }
  static TUniConnection& SourceConnection() { return TDBConvertApp::Instance().SourceDBFactory()->GetConnection(); }
  static TUniConnection& TargetConnection() { return TDBConvertApp::Instance().DestDBFactory()->GetConnection(); }

  static void Run(TUniConnection& connection, const std::string& sql, const std::vector<TParam>& params = {}) {
    connection.ExecSQL(sql, params);
  }
  static void Source(const std::string& sql, const std::vector<TParam>& params = {}) {
    Run(SourceConnection(), sql, params);
  }
  static void Target(const std::string& sql) { Run(TargetConnection(), sql); }
  static Rows Query(TUniConnection& connection, const std::string& sql) { return QueryRows(connection, sql); }
  static Rows TargetRows(const std::string& sql) { return Query(TargetConnection(), sql); }

  // A session file of `convertType` ("TableToTable", "QueryToTable", "TableSetToTable",
  // "TableSetToTableSet"); `keys` are the session keys after the types, one "Key=Value" per line.
  std::string WriteSession(const std::string& name, const std::string& convertType, const std::string& keys) {
    std::string path = dir.File(name);
    const size_t to = convertType.find("To");
    WriteBytes(path, "[Load]\r\nConvertType=" + convertType + "\r\nSourceType=" + convertType.substr(0, to) +
                         "\r\nDestType=" + convertType.substr(to + 2) + "\r\nSourceStoreType=\r\n" + keys);
    return path;
  }

  // A context for a run set up now, over the application's connections.
  static std::unique_ptr<TRunContext> NewRunContext() { return TDBConvertApp::Instance().NewRunContext(); }

  RunOutcome RunSession(const std::string& path, const std::function<void(TConvertSessionExecutor&)>& before = {}) {
    std::unique_ptr<TRunContext> context = NewRunContext();
    return RunSessionIn(*context, path, before);
  }

  // The same in a context the test set up.
  RunOutcome RunSessionIn(TRunContext& context, const std::string& path,
                          const std::function<void(TConvertSessionExecutor&)>& before = {}) {
    std::unique_ptr<TConvertSession> session = factory->LoadSession(path, &context);
    TLogConvertOutputer outputer;
    std::string logPath = path + ".log";
    outputer.SetLogFile(logPath);
    TConvertSessionExecutor executor;
    executor.SetOutputer(&outputer);
    executor.SetSession(session.get());
    if (before) before(executor);
    RunOutcome outcome;
    outcome.executed = executor.Execute();
    outcome.items = executor.Results;
    outcome.totalConverted = executor.TotalConverted;
    std::string text = TryReadFileBytes(logPath).value_or("");
    // "[yyyy-mm-dd hh:mm:ss:zzz] " before every line
    std::string log;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 26 && line[0] == '[') line = line.substr(26);
      log += line + "\n";
      start = end + 1;
    }
    outcome.log = log;
    return outcome;
  }

  // Up to `lanes` tables of the session converted at once.
  RunOutcome RunSessionInLanes(const std::string& path, int lanes) {
    return RunSession(path, [lanes](TConvertSessionExecutor& executor) { executor.ParallelItems = lanes; });
  }

  LoadSettingsGuard settingsGuard;  // tests change the load settings
  TempDir dir;
  TdsTestServer server;
  std::unique_ptr<TDBToDBSessionObjectFactory> factory;
};

}  // namespace quarrow::test
