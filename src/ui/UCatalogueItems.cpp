#include "ui/UCatalogueItems.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "db/UDBDictionary.h"
#include "db/UTableInfo.h"

namespace quarrow::ui {

namespace {

std::vector<TCatalogueItem> Objects(const std::vector<std::string>& names, TNodeKind kind) {
  std::vector<TCatalogueItem> items;
  items.reserve(names.size());
  for (const auto& name : names) items.push_back({kind, name, name});
  return items;
}

std::string ColumnText(const std::string& name, const std::string& type, bool notNull) {
  std::string text = name;
  if (!type.empty()) text += " : " + type;
  if (notNull) text += " not null";
  return text;
}

std::string JoinColumns(const std::string& commaList) {
  std::string text;
  for (char c : commaList) text += c == ',' ? std::string(", ") : std::string(1, c);
  return text;
}

std::vector<TCatalogueItem> TableChildren(TDBDictionary& dictionary, const std::string& schema, const std::string& table) {
  const auto info = dictionary.GetTableInfo(schema, table);
  std::vector<TCatalogueItem> items;
  for (const auto& column : info->FieldNames) {
    items.push_back({TNodeKind::Column, column,
                     ColumnText(column, info->FieldTypes.Value(column), info->NotNull.Value(column) == "-1")});
  }
  // Key columns in key order; the value of each is its position in the key.
  std::vector<std::pair<int, std::string>> keyColumns;
  for (const auto& [column, position] : info->PrimaryKeys.Entries()) {
    keyColumns.emplace_back(std::atoi(position.c_str()), column);
  }
  std::stable_sort(keyColumns.begin(), keyColumns.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!keyColumns.empty()) {
    std::string columns;
    for (const auto& [position, column] : keyColumns) columns += (columns.empty() ? "" : ", ") + column;
    items.push_back({TNodeKind::Key, "", "Primary key (" + columns + ")"});
  }
  for (const auto& [index, columns] : info->IndexColumns.Entries()) {
    const std::string kind = info->IndexKinds.Value(index) == "UNIQUE" ? "Unique index " : "Index ";
    items.push_back({TNodeKind::Index, index, kind + index + " (" + JoinColumns(columns) + ")"});
  }
  return items;
}

std::vector<TCatalogueItem> ViewChildren(TDBDictionary& dictionary, const std::string& schema, const std::string& view) {
  std::vector<TCatalogueItem> items;
  const TNameValueList types = dictionary.GetDBFieldTypes(schema, view);
  for (const auto& [column, type] : types.Entries()) {
    items.push_back({TNodeKind::Column, column, ColumnText(column, type, false)});
  }
  return items;
}

}  // namespace

bool HasCatalogueChildren(TNodeKind kind) {
  return kind == TNodeKind::Database || kind == TNodeKind::Tables || kind == TNodeKind::Views ||
         kind == TNodeKind::Table || kind == TNodeKind::View;
}

std::vector<TCatalogueItem> ReadCatalogueChildren(TDBDictionary& dictionary, TNodeKind kind,
                                                  const std::string& schema, const std::string& name) {
  switch (kind) {
    case TNodeKind::Database:
      return {{TNodeKind::Tables, "", "Tables"}, {TNodeKind::Views, "", "Views"}};
    case TNodeKind::Tables:
      return Objects(dictionary.GetTableNames(schema), TNodeKind::Table);
    case TNodeKind::Views:
      return Objects(dictionary.GetViewNames(schema), TNodeKind::View);
    case TNodeKind::Table:
      return TableChildren(dictionary, schema, name);
    case TNodeKind::View:
      return ViewChildren(dictionary, schema, name);
    default:
      return {};
  }
}

}  // namespace quarrow::ui
