#include "ui/UConvertSessionFormMapper.h"

#include <stdexcept>
#include <string>

#include "base/ULog.h"
#include "ui/UWizardDlg.h"

namespace quarrow::ui {

namespace {

std::string ClassOf(const TWizardDlg* page) { return page->metaObject()->className(); }

// Class names without the namespace, as the log names classes elsewhere.
std::string ShortClass(const TWizardDlg* page) {
  std::string name = ClassOf(page);
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

}  // namespace

void TConvertSessionFormMapper::LoadAll() {
  for (TWizardDlg* page : pages_) {
    try {
      page->LoadSessionOptions();
    } catch (const std::exception& error) {
      TLog::Global().Error("Class: " + ShortClass(page) + ".LoadSessionOptions, " + error.what());
      throw std::runtime_error("Can not load session");
    }
  }
}

void TConvertSessionFormMapper::SaveAll() {
  for (TWizardDlg* page : pages_) {
    try {
      page->SaveSessionOptions();
    } catch (const std::exception& error) {
      TLog::Global().Error("Class: " + ShortClass(page) + ".SaveSessionOptions, " + error.what());
      throw std::runtime_error("Can not save session");
    }
  }
}

QString TConvertSessionFormMapper::ValidateAll(TWizardDlg** failing) const {
  for (TWizardDlg* page : pages_) {
    QString problem = page->Problem();
    if (!problem.isEmpty()) {
      if (failing != nullptr) *failing = page;
      return problem;
    }
  }
  if (failing != nullptr) *failing = nullptr;
  return {};
}

}  // namespace quarrow::ui
