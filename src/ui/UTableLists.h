#pragma once
// The schema and table lists a wizard page reads from a dictionary on its worker, and their
// showing in the page's boxes on the window's thread.
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace quarrow::ui {

struct TTableLists {
  bool SupportsSchema = false;
  std::vector<std::string> Schemas;
  std::string Schema;
  std::vector<std::string> Tables;
};

// Fills the boxes with `lists`, the schema box and its label shown only where the database has
// schemas, and no table chosen yet.
void ShowTableLists(const TTableLists& lists, QLabel& schemaLabel, QComboBox& schema, QComboBox& table);

}  // namespace quarrow::ui
