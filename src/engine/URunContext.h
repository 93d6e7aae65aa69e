#pragma once
// Everything one run works with that is not in its session file: the connections of both sides,
// the load settings as they were when the run was set up, the logger and the stop request. Made
// by whoever starts the run (the command line, a window, a lane of tables converted at once),
// which owns it and the connections it points at; the session being run and everything it builds
// only point at it. Two runs with contexts of their own share nothing.
#include <functional>
#include <string>
#include <utility>

#include "base/UCancelToken.h"
#include "engine/ULoadSettings.h"

namespace quarrow {

class TDBObjectFactory;
class TDBConvertObjectFactory;
class TLogger;

// Both sides of one set of connections; nullptr for a side the run has none of.
struct TDatabaseSides {
  TDBObjectFactory* Source = nullptr;
  TDBObjectFactory* Target = nullptr;
  TDBConvertObjectFactory* SourceConvert = nullptr;
  TDBConvertObjectFactory* TargetConvert = nullptr;
};

class TRunContext {
 public:
  TRunContext(TDatabaseSides databases, TLoadSettings settings, TLogger& log)
      : Databases(databases), Settings(std::move(settings)), log_(&log) {}
  TRunContext(const TRunContext&) = delete;
  TRunContext& operator=(const TRunContext&) = delete;

  TDatabaseSides Databases;
  TLoadSettings Settings;
  TCancelToken Cancel;

  TLogger& Log() const { return *log_; }

  // While set, destination tables are not created: the statements that would create them go here
  // instead (a dry run, which writes nothing).
  std::function<void(const std::string& createSql)> PlanDestTables;
  // True, after handing `createSql` to the plan, when tables are only planned.
  bool PlanDestTableInstead(const std::string& createSql) const {
    if (!PlanDestTables) return false;
    PlanDestTables(createSql);
    return true;
  }

  // Destination tables this run has created so far, for its summary.
  int TablesCreated() const { return tablesCreated_; }
  void NoteTableCreated() { ++tablesCreated_; }

 private:
  TLogger* log_;
  int tablesCreated_ = 0;
};

}  // namespace quarrow
