#pragma once
// The SQLite-to-SQL-Server program: its window, its session objects and ISO date texts.
#include <functional>

#include "app/UDBConvertApp.h"

namespace quarrow {

class TDBToDB : public TDBConvertApp {
 public:
  bool DateTimeAsIsoText() const override { return true; }
  bool RunCommandLine() override;
  void RunGUI() override;

  // The window library installs its main loop here; a build without the window has none.
  using TGuiRunner = std::function<int(TDBToDB& app)>;
  static void SetGuiRunner(TGuiRunner runner);

 protected:
  using TDBConvertApp::TDBConvertApp;
  std::string KindPairText() const override { return "SqliteToSql"; }
  void CreateSessionObjectFactory() override {}
};

}  // namespace quarrow
