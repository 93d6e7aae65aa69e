#pragma once
// What the database trees show below a node, read from a side's dictionary. Plain C++: the tree
// model calls it on its worker thread.
#include <string>
#include <vector>

namespace quarrow {
class TDBDictionary;
}

namespace quarrow::ui {

enum class TNodeKind { Database, Tables, Views, Table, View, Column, Key, Index, Loading, Error };

struct TCatalogueItem {
  TNodeKind Kind = TNodeKind::Table;
  std::string Name;  // the object's own name (table, column, index)
  std::string Text;  // what the tree shows
};

// Whether a node of this kind has children to read.
bool HasCatalogueChildren(TNodeKind kind);

// The children of the node `name` of kind `kind` in `schema` ("" where the kind has no schemas):
// the tables or views of "Tables"/"Views", the columns, primary key and indexes of a table, the
// columns of a view. Raises what the dictionary raises.
std::vector<TCatalogueItem> ReadCatalogueChildren(TDBDictionary& dictionary, TNodeKind kind,
                                                  const std::string& schema, const std::string& name);

}  // namespace quarrow::ui
