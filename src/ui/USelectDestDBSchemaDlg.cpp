#include "ui/USelectDestDBSchemaDlg.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <memory>

#include "db/UDBObjectFactory.h"
#include "session/UConvertSession.h"
#include "session/UNItemSetOptions.h"
#include "ui/UConvertWizard.h"
#include "ui/UQtText.h"
#include "ui/UTableLists.h"

namespace quarrow::ui {

TSelectDestDBSchemaDlg::TSelectDestDBSchemaDlg(TConvertWizard& wizard) : TWizardDlg(wizard) {
  setObjectName("TSelectDestDBSchemaDlg");
  schemaLabel_ = new QLabel("Schema", this);
  schemaLabel_->setObjectName("lblDestSchema");
  schema_ = new QComboBox(this);
  schema_->setObjectName("cbbDestSchema");
  schema_->setMinimumWidth(160);
  tables_ = new QTableWidget(0, 1, this);
  tables_->setObjectName("grdTableList");
  tables_->setHorizontalHeaderLabels({"Table"});
  tables_->verticalHeader()->setVisible(false);
  tables_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  tables_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tables_->setSelectionBehavior(QAbstractItemView::SelectRows);
  importType_ = new QGroupBox("Import Type", this);
  importType_->setObjectName("rgConvertType");
  importLayout_ = new QHBoxLayout(importType_);
  loadTypes_ = new QButtonGroup(this);
  for (const char* type : {"Replace", "Append", "Struct Only"}) {
    auto* button = new QRadioButton(type, importType_);
    loadTypes_->addButton(button);
    importLayout_->addWidget(button);
  }
  importLayout_->addStretch(1);
  loadTypes_->buttons().front()->setChecked(true);

  auto* schemaRow = new QHBoxLayout;
  schemaRow->addWidget(schemaLabel_);
  schemaRow->addWidget(schema_);
  schemaRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(schemaRow);
  layout->addWidget(tables_, 1);
  layout->addWidget(importType_);

  connect(schema_, &QComboBox::currentTextChanged, this, [this] {
    if (!filling_) ListTables();
  });
  connect(loadTypes_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool checked) {
    if (checked && !filling_) emit Changed();
  });
}

TSchemaContainOptions& TSelectDestDBSchemaDlg::Contain() const {
  return dynamic_cast<TNItemDestSetOptions&>(wizard_.Session().DestSetOptions()).Contain();
}

void TSelectDestDBSchemaDlg::Entered() {
  if (!listed_) ListTables();
}

void TSelectDestDBSchemaDlg::ListTables() {
  auto lists = std::make_shared<TTableLists>();
  const std::string schema = schema_->currentText().toStdString();
  TDBObjectFactory& factory = wizard_.TargetFactory();
  TSchemaContainOptions& contain = Contain();
  wizard_.Post(
      [lists, schema, &factory, &contain] {
        *lists = ReadTargetTableLists(factory.GetDictionary(), schema);
        // The item map's destinations are the tables of this schema.
        contain.SchemaOptions.DestSchema = lists->Schema;
        contain.TableNames = lists->Tables;
      },
      [this, lists] {
        {
          TFillingScope filling(filling_);
          ShowSchemaList(*lists, *schemaLabel_, *schema_);
          tables_->setRowCount(static_cast<int>(lists->Tables.size()));
          for (int row = 0; row < tables_->rowCount(); ++row) {
            tables_->setItem(row, 0, new QTableWidgetItem(Text(lists->Tables[static_cast<size_t>(row)])));
          }
        }
        tableNames_ = lists->Tables;
        const bool another = !announced_ || lists->Schema != *announced_;
        listed_ = true;
        announced_ = lists->Schema;
        if (another) emit DestChanged();
        emit Changed();
      });
}

QString TSelectDestDBSchemaDlg::LoadType() const {
  QAbstractButton* checked = loadTypes_->checkedButton();
  return checked != nullptr ? checked->text() : QString();
}

void TSelectDestDBSchemaDlg::SetLoadType(const QString& loadType) {
  for (QAbstractButton* button : loadTypes_->buttons()) {
    if (button->text() == loadType) {
      button->setChecked(true);
      return;
    }
  }
  // A load type a session file may hold beyond these three (Update, Upsert) stays as it is.
  auto* button = new QRadioButton(loadType, importType_);
  loadTypes_->addButton(button);
  importLayout_->insertWidget(importLayout_->count() - 1, button);
  button->setChecked(true);
}

void TSelectDestDBSchemaDlg::LoadSessionOptions() {
  const TSchemaContainOptions& contain = Contain();
  TFillingScope filling(filling_);
  schema_->clear();
  if (!contain.SchemaOptions.DestSchema.empty()) schema_->addItem(Text(contain.SchemaOptions.DestSchema));
  SetLoadType(Text(contain.BatchOptions.LoadType.empty() ? std::string("Replace") : contain.BatchOptions.LoadType));
  // The item map was filled from this schema's tables as the session loaded them.
  listed_ = false;
  announced_ = contain.SchemaOptions.DestSchema;
  tableNames_ = contain.TableNames;
}

void TSelectDestDBSchemaDlg::SaveSessionOptions() {
  TSchemaContainOptions& contain = Contain();
  if (listed_ && !schema_->isHidden()) contain.SchemaOptions.DestSchema = schema_->currentText().toStdString();
  if (!LoadType().isEmpty()) contain.BatchOptions.LoadType = LoadType().toStdString();
}

}  // namespace quarrow::ui
