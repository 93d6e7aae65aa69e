#pragma once
// The product's own registry values: whether the start dialog opens by itself.
#include "base/UProductKey.h"

namespace quarrow {

class TAppSettings {
 public:
  // Negation of "NotShowLaunch"; a missing or unreadable value counts as not set.
  bool ShowLaunch = true;

  void Load();
  // Stores "NotShowLaunch" as "-1" (do not show) or "0".
  void Save() const;
  static TAppSettings& Instance();
};

}  // namespace quarrow
