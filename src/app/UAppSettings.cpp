#include "app/UAppSettings.h"

#include "platform/RegistryStore.h"
#include "platform/TextUtil.h"

namespace quarrow {

void TAppSettings::Load() {
  std::string value = ReadRegString(kProductRegistryKey, "NotShowLaunch");
  bool notShow = StrToIntDef(value, 0) != 0 || SameText(value, "true");
  ShowLaunch = !notShow;
}

void TAppSettings::Save() const { WriteRegString(kProductRegistryKey, "NotShowLaunch", ShowLaunch ? "0" : "-1"); }

TAppSettings& TAppSettings::Instance() {
  static TAppSettings settings;
  return settings;
}

}  // namespace quarrow
