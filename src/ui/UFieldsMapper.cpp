#include "ui/UFieldsMapper.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "session/UFieldsMapStringTranslator.h"
#include "session/UTableDestOptions.h"
#include "ui/UFieldMapGrid.h"

namespace quarrow::ui {

TMapFieldsDlg::TMapFieldsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Map Fields");
  grid_ = new TFieldMapGrid(this);
  grid_->setHorizontalHeaderLabels({"Include", "Source Field", "Destination Field", "Date Format", "NULLIF"});
  auto* selectAll = new QPushButton("Select All", this);
  auto* selectNone = new QPushButton("Select None", this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* row = new QHBoxLayout;
  row->addWidget(selectAll);
  row->addWidget(selectNone);
  row->addStretch(1);
  row->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_, 1);
  layout->addLayout(row);
  resize(720, 420);
  connect(selectAll, &QPushButton::clicked, this, [this] { grid_->SelectAll(true); });
  connect(selectNone, &QPushButton::clicked, this, [this] { grid_->SelectAll(false); });
  // The grid shows no cell as current until the user goes there.
  buttons->button(QDialogButtonBox::Ok)->setFocus();
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TFieldsMapper::TFieldsMapper(QWidget* parent) : dialog_(std::make_unique<TMapFieldsDlg>(parent)) {}

TFieldsMapper::~TFieldsMapper() = default;

void TFieldsMapper::Prepare(const std::string& item) {
  CurrentItem = item;
  std::vector<std::string> fields;
  if (auto* table = dynamic_cast<TTableDestOptions*>(DestOptions)) fields = table->AllFieldNames();
  const TDateFormatChoices formats =
      TakeDateFormatChoices(DestOptions->DateFormatMatcher(), fields, SourceOptions->SampleRows);
  TFieldMapGrid& grid = *dialog_->Grid();
  const std::string stored = FieldsMaps != nullptr ? FieldsMaps->Value(item) : std::string();
  if (!stored.empty()) {
    TFieldsMapStringTranslator::FromMapString(stored, *SourceOptions, *DestOptions);
    grid.Load(*SourceOptions, *DestOptions, fields, formats);
    return;
  }
  grid.FillDestFields(fields, formats);
  grid.FillSourceRows(SourceOptions->OriginColumnNames);
  grid.AutoMap(SourceOptions->OriginColumnNames.size());
}

bool TFieldsMapper::Execute(const std::string& item) {
  Prepare(item);
  return dialog_->exec() == QDialog::Accepted;
}

std::string TFieldsMapper::GetMapString() const {
  std::string text;
  for (const TFieldMapRow& row : dialog_->Grid()->Rows()) {
    if (!text.empty()) text += "|";
    text += std::string(row.Include ? "-1" : "0") + ";" + row.Source + ";" + row.Dest + ";" + row.Format + ";" +
            (row.Flag ? "-1" : "0");
  }
  return text;
}

}  // namespace quarrow::ui
