#include "ui/UOpenTableDlg.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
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

TOpenTableDlg::TOpenTableDlg(TConvertWizard& wizard)
    : TWizardDlg(wizard), schemaRow_(*this, filling_, [this] { ListTables(); }) {
  setObjectName("TOpenTableDlg");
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

  auto* top = new QGridLayout;
  top->addWidget(schemaRow_.Label, 0, 0);
  top->addLayout(schemaRow_.Layout, 0, 1);
  top->addWidget(tableLabel, 1, 0);
  top->addWidget(table_, 1, 1, Qt::AlignLeft);
  top->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(data_, 1);
  layout->addWidget(note);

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
  const std::string schema = schemaRow_.Schema->currentText().toStdString();
  const bool views = schemaRow_.ShowViews->isChecked();
  if (wanted_.empty()) wanted_ = table_->currentText().toStdString();
  TDBObjectFactory& factory = wizard_.SourceFactory();
  wizard_.Post([lists, schema, views, &factory] { *lists = ReadSourceTableLists(factory.GetDictionary(), schema, views); },
      [this, lists] {
        {
          TFillingScope filling(filling_);
          ShowTableLists(*lists, *schemaRow_.Label, *schemaRow_.Schema, *table_);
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
  const std::string schema =
      schemaRow_.Schema->isVisible() ? schemaRow_.Schema->currentText().toStdString() : "";
  const bool views = schemaRow_.ShowViews->isChecked();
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
  schemaRow_.ShowSaved(options.SchemaOptions.SourceSchema, options.SchemaOptions.ShowViews);
  table_->clear();
  table_->addItem(Text(options.TableOptions.SourceTable));
  table_->setCurrentIndex(0);
  wanted_ = options.TableOptions.SourceTable;
  listed_ = false;
  FillDataGrid();
}

void TOpenTableDlg::SaveSessionOptions() {
  TTableSourceOptions& options = Options();
  options.SchemaOptions.ShowViews = schemaRow_.ShowViews->isChecked();
  options.SetSchema(schemaRow_.Schema->isVisible() ? schemaRow_.Schema->currentText().toStdString()
                                                   : options.SchemaOptions.SourceSchema);
  const std::string name = table_->currentText().toStdString();
  if (name != options.TableOptions.SourceTable) options.SetItemName(name);
}

QString TOpenTableDlg::Problem() const {
  if (table_->currentText().trimmed().isEmpty()) return "choice or input table name";
  if (Options().OriginColumnNames.empty()) return "The table has no columns to read";
  return {};
}

}  // namespace quarrow::ui
