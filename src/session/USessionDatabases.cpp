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

TDBDictionary* SourceDictionary() {
  TDBConvertApp* app = RunningApp();
  TDBObjectFactory* factory = app ? app->SourceDBFactory() : nullptr;
  return factory ? &factory->GetDictionary() : nullptr;
}

TDBDictionary* TargetDictionary() {
  TDBConvertApp* app = RunningApp();
  TDBObjectFactory* factory = app ? app->DestDBFactory() : nullptr;
  return factory ? &factory->GetDictionary() : nullptr;
}

bool IsOpen(const TDBDictionary* dictionary) {
  return dictionary != nullptr && dictionary->Connection() != nullptr && dictionary->Connection()->Connected();
}

void SetDestTableCreationMaker(TDestTableCreationMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<TDestTableCreation> NewDestTableCreation() { return Maker() ? Maker()() : nullptr; }

}  // namespace quarrow
