#pragma once
// The product's load settings ([DBImport], [DBRead]) as a test found them, put back when the test
// ends, so a test that changes them leaves no trace in the next one run in the same process.
#include "engine/UDBImportSettings.h"
#include "engine/UDBReadSettings.h"
#include "engine/ULoadSettings.h"

namespace quarrow::test {

class LoadSettingsGuard {
 public:
  LoadSettingsGuard() : import_(TDBImportSettings::Instance()), read_(TDBReadSettings::Instance()) {}
  ~LoadSettingsGuard() {
    TDBImportSettings::Instance() = import_;
    TDBReadSettings::Instance() = read_;
  }
  LoadSettingsGuard(const LoadSettingsGuard&) = delete;
  LoadSettingsGuard& operator=(const LoadSettingsGuard&) = delete;

 private:
  TDBImportSettings import_;
  TDBReadSettings read_;
};

// What a run set up now would take of the settings.
inline TLoadSettings CurrentLoadSettings() {
  return TLoadSettings::From(TDBImportSettings::Instance(), TDBReadSettings::Instance());
}

}  // namespace quarrow::test
