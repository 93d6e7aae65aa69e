#pragma once
// The SQLite-to-SQL-Server program: its window, its session objects and ISO date texts.
#include <functional>
#include <memory>

#include "app/UDBConvertApp.h"

namespace quarrow {

class TDBToDBSessionObjectFactory;

class TDBToDB : public TDBConvertApp {
 public:
  ~TDBToDB() override;
  TDBToDBSessionObjectFactory& SessionObjectFactory() const;
  bool DateTimeAsIsoText() const override { return true; }
  bool RunCommandLine() override;
  void RunGUI() override;

  // The window library installs its main loop here; a build without the window has none.
  using TGuiRunner = std::function<int(TDBToDB& app)>;
  static void SetGuiRunner(TGuiRunner runner);

 protected:
  using TDBConvertApp::TDBConvertApp;
  std::string KindPairText() const override { return "SqliteToSql"; }
  void CreateSessionObjectFactory() override;

 private:
  std::unique_ptr<TDBToDBSessionObjectFactory> sessionObjectFactory_;
};

}  // namespace quarrow
