#pragma once
// The schema and table lists a wizard page reads from a dictionary on its worker, and their
// showing in the page's boxes on the window's thread.
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace quarrow {
class TDBDictionary;
}

namespace quarrow::ui {

struct TTableLists {
  bool SupportsSchema = false;
  std::vector<std::string> Schemas;
  std::string Schema;
  std::vector<std::string> Tables;
};

// A source's lists: the schema as given (the default one when it is empty and the database has
// schemas), its tables, then its views when `views`. Reads the database: run on a worker.
TTableLists ReadSourceTableLists(TDBDictionary& dictionary, const std::string& schema, bool views);
// A target's lists: the schema as given when the database has it, else the default one; its
// tables (a target offers no views). Reads the database: run on a worker.
TTableLists ReadTargetTableLists(TDBDictionary& dictionary, const std::string& schema);

// Fills the schema box with `lists`, the box and its label shown only where the database has
// schemas.
void ShowSchemaList(const TTableLists& lists, QLabel& schemaLabel, QComboBox& schema);
// ShowSchemaList, then the table box with no table chosen yet.
void ShowTableLists(const TTableLists& lists, QLabel& schemaLabel, QComboBox& schema, QComboBox& table);

}  // namespace quarrow::ui
