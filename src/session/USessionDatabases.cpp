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

TDestTableCreationMaker& Maker() {
  static TDestTableCreationMaker maker;
  return maker;
}

}  // namespace

TDBObjectFactory* SourceDBFactory() {
  TDBConvertApp* app = RunningApp();
  return app ? app->SourceDBFactory() : nullptr;
}

TDBObjectFactory* TargetDBFactory() {
  TDBConvertApp* app = RunningApp();
  return app ? app->DestDBFactory() : nullptr;
}

TDBConvertObjectFactory* SourceConvertFactory() {
  TDBConvertApp* app = RunningApp();
  return app ? app->SourceConvertFactory() : nullptr;
}

TDBConvertObjectFactory* TargetConvertFactory() {
  TDBConvertApp* app = RunningApp();
  return app ? app->DestConvertFactory() : nullptr;
}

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

void SetDestTableCreationMaker(TDestTableCreationMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<TDestTableCreation> NewDestTableCreation() { return Maker() ? Maker()() : nullptr; }

}  // namespace quarrow
