#include "ui/USourceSchemaRow.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <utility>

#include "ui/UQtText.h"

namespace quarrow::ui {

TSourceSchemaRow::TSourceSchemaRow(QWidget& page, const bool& filling, std::function<void()> relist) {
  Label = new QLabel("Schema", &page);
  Label->setObjectName("lblSourceSchema");
  Schema = new QComboBox(&page);
  Schema->setObjectName("cbbSourceSchema");
  Schema->setMinimumWidth(160);
  ShowViews = new QCheckBox("Show Views", &page);
  ShowViews->setObjectName("chkShowViews");
  Layout = new QHBoxLayout;
  Layout->addWidget(Schema);
  Layout->addWidget(ShowViews);
  Layout->addStretch(1);

  // The page is the connections' context: they go with it, and with them `filling`.
  auto changed = [&filling, relist = std::move(relist)] {
    if (!filling) relist();
  };
  QObject::connect(Schema, &QComboBox::currentTextChanged, &page, changed);
  QObject::connect(ShowViews, &QCheckBox::toggled, &page, changed);
}

void TSourceSchemaRow::ShowSaved(const std::string& schema, bool views) const {
  ShowViews->setChecked(views);
  Schema->clear();
  if (!schema.empty()) Schema->addItem(Text(schema));
}

}  // namespace quarrow::ui
