#include "ui/UTableLists.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <algorithm>

#include "db/UDBDictionary.h"

namespace quarrow::ui {

TTableLists ReadSourceTableLists(TDBDictionary& dictionary, const std::string& schema, bool views) {
  TTableLists lists;
  lists.SupportsSchema = dictionary.SupportsSchema();
  if (lists.SupportsSchema) lists.Schemas = dictionary.GetSchemaNames();
  lists.Schema = schema.empty() && lists.SupportsSchema ? dictionary.GetDefaultSchema() : schema;
  lists.Tables = dictionary.GetTableNames(lists.Schema);
  if (views) {
    for (auto& name : dictionary.GetViewNames(lists.Schema)) lists.Tables.push_back(std::move(name));
  }
  return lists;
}

TTableLists ReadTargetTableLists(TDBDictionary& dictionary, const std::string& schema) {
  TTableLists lists;
  lists.SupportsSchema = dictionary.SupportsSchema();
  if (lists.SupportsSchema) lists.Schemas = dictionary.GetSchemaNames();
  lists.Schema = schema;
  if (lists.SupportsSchema && std::find(lists.Schemas.begin(), lists.Schemas.end(), schema) == lists.Schemas.end()) {
    lists.Schema = dictionary.GetDefaultSchema();
  }
  lists.Tables = dictionary.GetTableNames(lists.Schema);
  return lists;
}

void ShowSchemaList(const TTableLists& lists, QLabel& schemaLabel, QComboBox& schema) {
  schemaLabel.setVisible(lists.SupportsSchema);
  schema.setVisible(lists.SupportsSchema);
  schema.clear();
  for (const auto& name : lists.Schemas) schema.addItem(QString::fromStdString(name));
  schema.setCurrentText(QString::fromStdString(lists.Schema));
}

void ShowTableLists(const TTableLists& lists, QLabel& schemaLabel, QComboBox& schema, QComboBox& table) {
  ShowSchemaList(lists, schemaLabel, schema);
  table.clear();
  for (const auto& name : lists.Tables) table.addItem(QString::fromStdString(name));
  table.setCurrentIndex(-1);
}

}  // namespace quarrow::ui
