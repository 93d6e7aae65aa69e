#include "app/UQuarrow.h"

#include <memory>
#include <stdexcept>

#include "app/UAppSettings.h"
#include "app/UClassRegistrations.h"
#include "base/ULog.h"
#include "base/UMyIniFile.h"
#include "db/UPasswordScrambler.h"
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/LocaleInfo.h"
#include "session/UDBToDBSessionObjectFactory.h"

namespace quarrow {

TQuarrow& TQuarrow::Instance(const std::string& argv0, std::vector<std::string> params) {
  if (TApp::Exists()) return Instance();
  // The constructor is protected; the singleton is built here and nowhere else.
  std::unique_ptr<TQuarrow> app(new TQuarrow(argv0, std::move(params)));
  return static_cast<TQuarrow&>(Install(std::move(app)));
}

TQuarrow& TQuarrow::Instance() {
  auto* app = dynamic_cast<TQuarrow*>(&TApp::Instance());
  if (app == nullptr) throw std::runtime_error("TApp not create.");
  return *app;
}

void InitializeProcess() {
  InitProcessLocale();
  TDebugHelper::DebugLog();
  std::string config = AppDataFolder("Quarrow") + "config.ini";
  TDBImportSettings::Instance().LoadFromFile(config);
  TDBReadSettings::Instance().LoadFromFile(config);
  TAppSettings::Instance().Load();
  // The pass phrase of stored passwords is a setting; its default reads what earlier versions wrote.
  if (FileExists(config)) SetPasswordPassPhrase(TMyIniFile(config).ReadString("Security", "PassPhrase", ""));
  RegisterProgramClasses();
}

}  // namespace quarrow
