#include "app/UDBConvertApp.h"

#include <stdexcept>

#include "base/ULog.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "engine/UDBConvertObjectFactory.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/URunContext.h"

namespace quarrow {

TDBConvertApp::TDBConvertApp(const std::string& argv0, std::vector<std::string> params)
    : TConvertApp(argv0, std::move(params)) {}

TDBConvertApp::~TDBConvertApp() { FreeDBObjects(); }

TDBConvertApp& TDBConvertApp::Instance() {
  auto* app = TApp::Exists() ? dynamic_cast<TDBConvertApp*>(&TApp::Instance()) : nullptr;
  if (app == nullptr) throw std::runtime_error("TDBConvertApp not create.");
  return *app;
}

TDBObjectFactory* TDBConvertApp::DestDBFactory() const {
  return IsSameDBKind() ? sourceDBFactory_.get() : destDBFactory_.get();
}

void TDBConvertApp::InitSourceDBKind() {
  std::string pair = KindPairText();
  SourceDBKind = ExpandShortDBType(pair.substr(0, pair.find("To")));
}

void TDBConvertApp::InitDestDBKind() {
  std::string pair = KindPairText();
  size_t to = pair.find("To");
  DestDBKind = to == std::string::npos ? std::string() : ExpandShortDBType(pair.substr(to + 2));
}

void TDBConvertApp::CreateDBObjects() {
  InitSourceDBKind();
  InitDestDBKind();
  if (!SourceDBKind.empty()) sourceDBFactory_ = std::make_unique<TDBObjectFactory>(SourceDBKind);
  if (!IsSameDBKind() && !DestDBKind.empty()) destDBFactory_ = std::make_unique<TDBObjectFactory>(DestDBKind);
  sourceConvertFactory_ = std::make_unique<TDBConvertObjectFactory>();
  destConvertFactory_ = std::make_unique<TDBConvertObjectFactory>();
  if (sourceDBFactory_) sourceConvertFactory_->SetConnection(&sourceDBFactory_->GetConnection());
  if (TDBObjectFactory* dest = DestDBFactory()) destConvertFactory_->SetConnection(&dest->GetConnection());
}

void TDBConvertApp::FreeDBObjects() {
  sourceDBFactory_.reset();
  destDBFactory_.reset();
  sourceConvertFactory_.reset();
  destConvertFactory_.reset();
}

std::unique_ptr<TRunContext> TDBConvertApp::NewRunContext() const {
  TDatabaseSides sides{SourceDBFactory(), DestDBFactory(), SourceConvertFactory(), DestConvertFactory()};
  return std::make_unique<TRunContext>(
      sides, TLoadSettings::From(TDBImportSettings::Instance(), TDBReadSettings::Instance()), TLog::Global());
}

std::string TDBConvertApp::DatabaseInformation(bool source) const {
  TDBObjectFactory* factory = source ? SourceDBFactory() : DestDBFactory();
  if (factory == nullptr || !factory->GetConnection().Connected()) return {};
  return "DB Type: " + factory->GetDBType() + "\nVersion: " + factory->GetConnection().ServerVersionText();
}

std::string TDBConvertApp::GetSystemInfo() const {
  std::string info = TConvertApp::GetSystemInfo();
  if (TDBObjectFactory* source = SourceDBFactory(); source != nullptr && source->GetConnection().Connected()) {
    info += "\nSource DB Version: " + source->GetConnection().ServerVersionText();
  }
  if (TDBObjectFactory* dest = DestDBFactory(); dest != nullptr && dest->GetConnection().Connected()) {
    info += "\nDest DB Version: " + dest->GetConnection().ServerVersionText();
  }
  return info;
}

}  // namespace quarrow
