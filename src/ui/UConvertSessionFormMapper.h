#pragma once
// Runs load, save and validation over the pages of a wizard in their order. A page that fails to
// load or save is logged with its class and the failure, and the whole operation fails with one
// plain message ("Can not load session", "Can not save session").
#include <QtCore/QString>
#include <vector>

namespace quarrow::ui {

class TWizardDlg;

class TConvertSessionFormMapper {
 public:
  void Add(TWizardDlg* page) { pages_.push_back(page); }
  void LoadAll();
  void SaveAll();
  // The first problem of any page in order, with the page; empty and nullptr when there is none.
  QString ValidateAll(TWizardDlg** failing = nullptr) const;

 private:
  std::vector<TWizardDlg*> pages_;  // not owned
};

}  // namespace quarrow::ui
