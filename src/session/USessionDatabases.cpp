#include "session/USessionDatabases.h"

#include "app/UApp.h"
#include "app/UDBConvertApp.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"

namespace quarrow {

namespace {

TDBConvertApp* RunningApp() {
  return TApp::Exists() ? dynamic_cast<TDBConvertApp*>(&TApp::Instance()) : nullptr;
}

thread_local const TDatabaseSides* tSides = nullptr;

TDestTableCreationMaker& Maker() {
  static TDestTableCreationMaker maker;
  return maker;
}

}  // namespace

TDBObjectFactory* SourceDBFactory() {
  if (tSides != nullptr) return tSides->Source;
  TDBConvertApp* app = RunningApp();
  return app ? app->SourceDBFactory() : nullptr;
}

TDBObjectFactory* TargetDBFactory() {
  if (tSides != nullptr) return tSides->Target;
  TDBConvertApp* app = RunningApp();
  return app ? app->DestDBFactory() : nullptr;
}

TDBConvertObjectFactory* SourceConvertFactory() {
  if (tSides != nullptr) return tSides->SourceConvert;
  TDBConvertApp* app = RunningApp();
  return app ? app->SourceConvertFactory() : nullptr;
}

TDBConvertObjectFactory* TargetConvertFactory() {
  if (tSides != nullptr) return tSides->TargetConvert;
  TDBConvertApp* app = RunningApp();
  return app ? app->DestConvertFactory() : nullptr;
}

TThreadDatabases::TThreadDatabases(const TDatabaseSides& sides) : previous_(tSides) { tSides = &sides; }
TThreadDatabases::~TThreadDatabases() { tSides = previous_; }

TDBDictionary* SourceDictionary() {
  TDBObjectFactory* factory = SourceDBFactory();
  return factory ? &factory->GetDictionary() : nullptr;
}

TDBDictionary* TargetDictionary() {
  TDBObjectFactory* factory = TargetDBFactory();
  return factory ? &factory->GetDictionary() : nullptr;
}

bool IsOpen(const TDBDictionary* dictionary) {
  return dictionary != nullptr && dictionary->Connection() != nullptr && dictionary->Connection()->Connected();
}

namespace {
thread_local TDestTablePlanScope::TSink* currentPlan = nullptr;
thread_local int tablesCreated = 0;
}  // namespace

int DestTablesCreatedOnThisThread() { return tablesCreated; }
void NoteDestTableCreated() { ++tablesCreated; }

TDestTablePlanScope::TDestTablePlanScope(TSink sink) : sink_(std::move(sink)), previous_(currentPlan) {
  currentPlan = &sink_;
}

TDestTablePlanScope::~TDestTablePlanScope() { currentPlan = previous_; }

bool PlanDestTableInstead(const std::string& createSql) {
  if (currentPlan == nullptr) return false;
  if (*currentPlan) (*currentPlan)(createSql);
  return true;
}

void SetDestTableCreationMaker(TDestTableCreationMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<TDestTableCreation> NewDestTableCreation() { return Maker() ? Maker()() : nullptr; }

}  // namespace quarrow
