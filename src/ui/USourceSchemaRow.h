#pragma once
// The schema box and "Show Views" of a page that lists a source's tables. Without schemas the
// label and the box are hidden (ShowSchemaList) and "Show Views" takes the box's place.
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace quarrow::ui {

struct TSourceSchemaRow {
  // The widgets are children of `page`. Another schema or a toggled "Show Views" calls `relist`,
  // except while `filling` holds: the page is filling its controls, the change is not the user's.
  TSourceSchemaRow(QWidget& page, const bool& filling, std::function<void()> relist);
  // A loaded session's choice, until the source's schemas are read: its schema alone in the box.
  // The page fills it under its filling flag.
  void ShowSaved(const std::string& schema, bool views) const;

  QLabel* Label = nullptr;
  QComboBox* Schema = nullptr;
  QCheckBox* ShowViews = nullptr;
  // The box, "Show Views" and a stretch; where the label goes is the page's choice.
  QHBoxLayout* Layout = nullptr;
};

}  // namespace quarrow::ui
