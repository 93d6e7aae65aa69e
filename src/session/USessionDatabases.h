#pragma once
// What the option models need of the two databases: their dictionaries as the running
// application holds them, and the creation of destination tables, which the table-building
// code provides. Without an application (or without that side) the dictionaries are absent and
// the models work with what the session file says alone.
#include <functional>
#include <memory>
#include <string>

#include "db/UDBDictionary.h"

namespace quarrow {

class TSourceOptions;
class TDBObjectFactory;
class TDBConvertObjectFactory;

// The two sides of the running application; nullptr without an application or that side.
// A thread that converts items over connections of its own sets them with TThreadDatabases.
TDBObjectFactory* SourceDBFactory();
TDBObjectFactory* TargetDBFactory();
TDBConvertObjectFactory* SourceConvertFactory();
TDBConvertObjectFactory* TargetConvertFactory();

// Both sides of one set of connections.
struct TDatabaseSides {
  TDBObjectFactory* Source = nullptr;
  TDBObjectFactory* Target = nullptr;
  TDBConvertObjectFactory* SourceConvert = nullptr;
  TDBConvertObjectFactory* TargetConvert = nullptr;
};

// While it lives, the functions above answer `sides` on the thread that made it.
class TThreadDatabases {
 public:
  explicit TThreadDatabases(const TDatabaseSides& sides);
  ~TThreadDatabases();
  TThreadDatabases(const TThreadDatabases&) = delete;
  TThreadDatabases& operator=(const TThreadDatabases&) = delete;

 private:
  const TDatabaseSides* previous_;
};

TDBDictionary* SourceDictionary();
TDBDictionary* TargetDictionary();
// A dictionary whose connection is open; catalogue reads need one.
bool IsOpen(const TDBDictionary* dictionary);

// Creates a destination table from the current source item of a set; after the item's rows are
// loaded, runs what the creation left for then (indexes).
class TDestTableCreation {
 public:
  virtual ~TDestTableCreation() = default;
  // Returns the name under which the table was created.
  virtual std::string CreateFromSource(TSourceOptions& source, const std::string& destSchema,
                                       const std::string& destTable) = 0;
  virtual void RunPendingStatements() = 0;
};

using TDestTableCreationMaker = std::function<std::unique_ptr<TDestTableCreation>()>;
// While it lives, destination tables are not created on the thread that made it: the statements
// that would create them go to `sink` instead (a dry run, which writes nothing).
class TDestTablePlanScope {
 public:
  using TSink = std::function<void(const std::string& createSql)>;
  explicit TDestTablePlanScope(TSink sink);
  ~TDestTablePlanScope();
  TDestTablePlanScope(const TDestTablePlanScope&) = delete;
  TDestTablePlanScope& operator=(const TDestTablePlanScope&) = delete;

 private:
  TSink sink_;
  TSink* previous_;
};
// True, after handing `createSql` to the plan, when tables are only planned on this thread.
bool PlanDestTableInstead(const std::string& createSql);

// Destination tables created on this thread so far, for the run's summary.
int DestTablesCreatedOnThisThread();
void NoteDestTableCreated();

// Installed once by the table-building module; nullptr while none is linked.
void SetDestTableCreationMaker(TDestTableCreationMaker maker);
std::unique_ptr<TDestTableCreation> NewDestTableCreation();

}  // namespace quarrow
