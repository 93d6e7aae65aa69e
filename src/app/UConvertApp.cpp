#include "app/UConvertApp.h"

#include <stdexcept>

namespace quarrow {

namespace {
bool& DateTimeAsIsoTextFlag() {
  static bool flag = false;
  return flag;
}
}  // namespace

bool DateTimeAsIsoText() { return DateTimeAsIsoTextFlag(); }

TConvertApp& TConvertApp::Instance() {
  auto* app = TApp::Exists() ? dynamic_cast<TConvertApp*>(&TApp::Instance()) : nullptr;
  if (app == nullptr) throw std::runtime_error("TConvertApp not create.");
  return *app;
}

bool TConvertApp::IsGUIRunning() { return TApp::Exists() && TApp::Instance().IsGUI; }

void TConvertApp::Initialize() {
  CreateSessionObjectFactory();
  CreateDBObjects();
  DateTimeAsIsoTextFlag() = DateTimeAsIsoText();
}

}  // namespace quarrow
