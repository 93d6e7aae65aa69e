#include "ui/UTableLists.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

namespace quarrow::ui {

void ShowTableLists(const TTableLists& lists, QLabel& schemaLabel, QComboBox& schema, QComboBox& table) {
  schemaLabel.setVisible(lists.SupportsSchema);
  schema.setVisible(lists.SupportsSchema);
  schema.clear();
  for (const auto& name : lists.Schemas) schema.addItem(QString::fromStdString(name));
  schema.setCurrentText(QString::fromStdString(lists.Schema));
  table.clear();
  for (const auto& name : lists.Tables) table.addItem(QString::fromStdString(name));
  table.setCurrentIndex(-1);
}

}  // namespace quarrow::ui
