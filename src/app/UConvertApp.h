#pragma once
// The application object of a conversion program: adds the objects that live for the whole run.
#include "app/UApp.h"

namespace quarrow {

class TConvertApp : public TApp {
 public:
  // The singleton as a TConvertApp; raises "TConvertApp not create." when there is none.
  static TConvertApp& Instance();
  // True when the singleton exists and runs the window; never raises.
  static bool IsGUIRunning();

  virtual bool DateTimeAsIsoText() const { return false; }

 protected:
  using TApp::TApp;
  void Initialize() override;
  virtual void CreateSessionObjectFactory() = 0;
  virtual void CreateDBObjects() = 0;
  virtual void FreeDBObjects() = 0;
};

// Process-wide: whether readers deliver dates and times as fixed ISO-style text.
bool DateTimeAsIsoText();

}  // namespace quarrow
