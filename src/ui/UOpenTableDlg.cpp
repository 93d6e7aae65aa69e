#include "ui/UOpenTableDlg.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "session/UConvertSession.h"
#include "session/UTableSourceOptions.h"
#include "ui/UConvertWizard.h"
#include "ui/UQtText.h"
#include "ui/USampleGrid.h"
#include "ui/UTableLists.h"

namespace quarrow::ui {

TOpenTableDlg::TOpenTableDlg(TConvertWizard& wizard) : TWizardDlg(wizard) {
  setObjectName("TOpenTableDlg");
  schemaLabel_ = new QLabel("Schema", this);
  schemaLabel_->setObjectName("lblSourceSchema");
  schema_ = new QComboBox(this);
  schema_->setObjectName("cbbSourceSchema");
  schema_->setMinimumWidth(160);
  showViews_ = new QCheckBox("Show Views", this);
  showViews_->setObjectName("chkShowViews");
  auto* tableLabel = new QLabel("Table", this);
  tableLabel->setObjectName("lblSourceTable");
  table_ = new QComboBox(this);
  table_->setObjectName("cbbSourceTable");
  table_->setMinimumWidth(260);
  data_ = new QTableWidget(this);
  data_->setObjectName("grdData");
  data_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  data_->verticalHeader()->setVisible(false);
  auto* note = new QLabel("Max show 10 records in this grid", this);

  // Without schemas "Show Views" takes the schema box's place.
  auto* schemaRow = new QHBoxLayout;
  schemaRow->addWidget(schema_);
  schemaRow->addWidget(showViews_);
  schemaRow->addStretch(1);
  auto* top = new QGridLayout;
  top->addWidget(schemaLabel_, 0, 0);
  top->addLayout(schemaRow, 0, 1);
  top->addWidget(tableLabel, 1, 0);
  top->addWidget(table_, 1, 1, Qt::AlignLeft);
  top->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(data_, 1);
  layout->addWidget(note);

  connect(schema_, &QComboBox::currentTextChanged, this, [this] {
    if (!filling_) ListTables();
  });
  connect(showViews_, &QCheckBox::toggled, this, [this] {
    if (!filling_) ListTables();
  });
  connect(table_, &QComboBox::currentTextChanged, this, [this] {
    if (!filling_) TableChosen();
  });
}

TTableSourceOptions& TOpenTableDlg::Options() const {
  return dynamic_cast<TTableSourceOptions&>(wizard_.Session().SourceSetOptions().SourceOptions());
}

void TOpenTableDlg::Entered() {
  if (!listed_) ListTables();
}

void TOpenTableDlg::ListTables() {
  auto lists = std::make_shared<TTableLists>();
  const std::string schema = schema_->currentText().toStdString();
  const bool views = showViews_->isChecked();
  if (wanted_.empty()) wanted_ = table_->currentText().toStdString();
  TDBObjectFactory& factory = wizard_.SourceFactory();
  wizard_.Post([lists, schema, views, &factory] { *lists = ReadSourceTableLists(factory.GetDictionary(), schema, views); },
      [this, lists] {
        {
          TFillingScope filling(filling_);
          ShowTableLists(*lists, *schemaLabel_, *schema_, *table_);
        }
        listed_ = true;
        const std::string wanted = std::exchange(wanted_, {});
        if (!wanted.empty()) {
          const int index = table_->findText(Text(wanted));
          if (index < 0) {
            wizard_.ShowMessage("Source DB Table: \"" + Text(wanted) + "\" not exists.");
          } else {
            TFillingScope filling(filling_);
            table_->setCurrentIndex(index);
          }
        }
        emit Changed();
      });
}

void TOpenTableDlg::TableChosen() {
  const std::string name = table_->currentText().toStdString();
  const std::string schema = schema_->isVisible() ? schema_->currentText().toStdString() : "";
  const bool views = showViews_->isChecked();
  TTableSourceOptions& options = Options();
  wizard_.Post(
      [&options, name, schema, views] {
        options.SchemaOptions.ShowViews = views;
        options.SetSchema(schema);
        options.SetItemName(name);
        options.ClearSelection();
        options.ReadSourceStruct();
      },
      [this] {
        FillDataGrid();
        emit SourceChanged();
        emit Changed();
      });
}

void TOpenTableDlg::FillDataGrid() { FillSampleGrid(*data_, Options()); }

void TOpenTableDlg::LoadSessionOptions() {
  const TTableSourceOptions& options = Options();
  TFillingScope filling(filling_);
  showViews_->setChecked(options.SchemaOptions.ShowViews);
  schema_->clear();
  if (!options.SchemaOptions.SourceSchema.empty()) schema_->addItem(Text(options.SchemaOptions.SourceSchema));
  table_->clear();
  table_->addItem(Text(options.TableOptions.SourceTable));
  table_->setCurrentIndex(0);
  wanted_ = options.TableOptions.SourceTable;
  listed_ = false;
  FillDataGrid();
}

void TOpenTableDlg::SaveSessionOptions() {
  TTableSourceOptions& options = Options();
  options.SchemaOptions.ShowViews = showViews_->isChecked();
  options.SetSchema(schema_->isVisible() ? schema_->currentText().toStdString() : options.SchemaOptions.SourceSchema);
  const std::string name = table_->currentText().toStdString();
  if (name != options.TableOptions.SourceTable) options.SetItemName(name);
}

QString TOpenTableDlg::Problem() const {
  if (table_->currentText().trimmed().isEmpty()) return "choice or input table name";
  if (Options().OriginColumnNames.empty()) return "The table has no columns to read";
  return {};
}

}  // namespace quarrow::ui
