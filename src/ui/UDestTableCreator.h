#pragma once
// The interactive road to a destination table that does not exist yet: the create-table dialog
// filled with the source's structure as the target would take it (a table's columns, types,
// defaults, keys and indexes; a query's columns with the types of their kinds), which the user
// may edit before the table is created. Reading the source and creating the table run on the
// wizard's worker.
#include <functional>
#include <string>
#include <vector>

namespace quarrow {
class TSourceOptions;
}

namespace quarrow::ui {

class TConvertWizard;
class TCreateTableDlg;

class TDestTableCreator {
 public:
  // `created` is called on the window's thread with the name of the table once it exists.
  using TCreated = std::function<void(const std::string& table)>;

  // Opens the dialog for `source` (an option object of the wizard's session) into `destSchema`
  // of the wizard's target; `schemas` fills the dialog's schema list. Returns at once; the
  // dialog opens window-modal once the source is read (`shown` hears of it, for tests).
  static void CreateTable(TConvertWizard& wizard, TSourceOptions& source, const std::string& destSchema,
                          const std::vector<std::string>& schemas, TCreated created,
                          std::function<void(TCreateTableDlg*)> shown = {});
};

}  // namespace quarrow::ui
