#include "ui/USetTableDlg.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>

#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "session/UConvertSession.h"
#include "session/USourceOptions.h"
#include "session/UTableDestOptions.h"
#include "ui/UQtText.h"
#include "ui/UTableLists.h"
#include "ui/UConvertWizard.h"
#include "ui/UDestTableCreator.h"
#include "ui/UFieldMapGrid.h"

namespace quarrow::ui {

namespace {

struct TDestTableFacts {
  std::vector<std::string> Fields;
  TDateFormatChoices Formats;
  std::vector<std::string> Unique;
};

bool NeedsKey(const QString& loadType) { return loadType == "Update" || loadType == "Upsert"; }

}  // namespace

TSetTableDlg::TSetTableDlg(TConvertWizard& wizard) : TWizardDlg(wizard) {
  setObjectName("TSetTableDlg");
  schemaLabel_ = new QLabel("Schema", this);
  schemaLabel_->setObjectName("lblDestSchema");
  schema_ = new QComboBox(this);
  schema_->setObjectName("cbbDestSchema");
  schema_->setMinimumWidth(160);
  auto* tableLabel = new QLabel("Table", this);
  table_ = new QComboBox(this);
  table_->setObjectName("cbbDestTable");
  table_->setMinimumWidth(260);
  newTable_ = new QPushButton("Create New Table", this);
  newTable_->setObjectName("btnNewTable");
  newTable_->setToolTip("Create a new table in the target database");
  refresh_ = new QPushButton("Refresh Tables", this);
  refresh_->setObjectName("btnRefreshTables");
  refresh_->setToolTip("Read the target's tables again");
  auto* loadTypeLabel = new QLabel("Load Type ", this);
  loadType_ = new QComboBox(this);
  loadType_->setObjectName("cbbLoadType");
  loadType_->addItems({"Append", "Replace", "Update", "Upsert"});
  updateKeyLabel_ = new QLabel("Update Key", this);
  updateKeyLabel_->setObjectName("lblUpdateKey");
  updateKey_ = new QComboBox(this);
  updateKey_->setObjectName("cbbUpdateKey");
  updateKey_->setEditable(true);
  updateKey_->setMinimumWidth(160);
  updateKeyLabel_->setVisible(false);
  updateKey_->setVisible(false);

  fields_ = new TFieldMapGrid(this);
  auto* selectAll = new QPushButton("Select All", this);
  selectAll->setObjectName("btnSelectAll");
  auto* selectNone = new QPushButton("Select None", this);
  selectNone->setObjectName("btnSelectNone");

  auto* top = new QGridLayout;
  top->addWidget(schemaLabel_, 0, 0);
  top->addWidget(schema_, 0, 1);
  top->addWidget(tableLabel, 1, 0);
  top->addWidget(table_, 1, 1);
  top->addWidget(newTable_, 1, 2);
  top->addWidget(refresh_, 1, 3);
  top->addWidget(loadTypeLabel, 2, 0);
  top->addWidget(loadType_, 2, 1);
  top->addWidget(updateKeyLabel_, 2, 2);
  top->addWidget(updateKey_, 2, 3);
  top->setColumnStretch(4, 1);
  auto* mapBox = new QGroupBox("Columns Map", this);
  auto* mapButtons = new QHBoxLayout;
  mapButtons->addWidget(selectAll);
  mapButtons->addWidget(selectNone);
  mapButtons->addStretch(1);
  auto* mapLayout = new QVBoxLayout(mapBox);
  mapLayout->addWidget(fields_, 1);
  mapLayout->addLayout(mapButtons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(mapBox, 1);

  connect(schema_, &QComboBox::currentTextChanged, this, [this] {
    if (!filling_) ListTables();
  });
  connect(newTable_, &QPushButton::clicked, this, &TSetTableDlg::CreateNewTable);
  connect(refresh_, &QPushButton::clicked, this, [this] {
    wanted_ = table_->currentText().toStdString();
    ListTables();
  });
  connect(table_, &QComboBox::currentTextChanged, this, [this] {
    if (!filling_) TableChosen(true);
  });
  connect(loadType_, &QComboBox::currentTextChanged, this, [this] {
    LoadTypeChosen();
    if (!filling_) emit Changed();
  });
  connect(updateKey_, &QComboBox::currentTextChanged, this, [this] {
    if (!filling_) emit Changed();
  });
  connect(fields_, &TFieldMapGrid::MapChanged, this, [this] {
    if (!filling_) emit Changed();
  });
  connect(selectAll, &QPushButton::clicked, this, [this] { fields_->SelectAll(true); });
  connect(selectNone, &QPushButton::clicked, this, [this] { fields_->SelectAll(false); });
}

TTableDestOptions& TSetTableDlg::Options() const {
  return dynamic_cast<TTableDestOptions&>(wizard_.Session().DestSetOptions().DestOptions());
}

void TSetTableDlg::Entered() {
  if (!listed_) ListTables();
}

void TSetTableDlg::LoadTypeChosen() {
  const bool key = NeedsKey(loadType_->currentText());
  updateKeyLabel_->setVisible(key);
  updateKey_->setVisible(key);
}

void TSetTableDlg::ListTables() {
  auto lists = std::make_shared<TTableLists>();
  const std::string schema = schema_->currentText().toStdString();
  if (wanted_.empty()) wanted_ = table_->currentText().toStdString();
  TDBObjectFactory& factory = wizard_.TargetFactory();
  wizard_.Post([lists, schema, &factory] { *lists = ReadTargetTableLists(factory.GetDictionary(), schema); },
      [this, lists] {
        {
          TFillingScope filling(filling_);
          ShowTableLists(*lists, *schemaLabel_, *schema_, *table_);
        }
        listed_ = true;
        const std::string wanted = std::exchange(wanted_, {});
        if (sourcePending_) {
          sourcePending_ = false;
          SourceChanged();
          return;
        }
        if (!wanted.empty()) {
          TFillingScope filling(filling_);
          table_->setCurrentIndex(table_->findText(Text(wanted)));
        }
        // A table just created is mapped as any table the user chooses.
        if (std::exchange(mapWanted_, false) && !wanted.empty()) {
          TableChosen(true);
          return;
        }
        emit Changed();
      });
}

void TSetTableDlg::CreateNewTable() {
  std::vector<std::string> schemas;
  if (!schema_->isHidden()) {
    for (int i = 0; i < schema_->count(); ++i) schemas.push_back(schema_->itemText(i).toStdString());
  }
  TDestTableCreator::CreateTable(
      wizard_, wizard_.Session().SourceSetOptions().SourceOptions(), schema_->currentText().toStdString(), schemas,
      [this](const std::string& table) {
        wanted_ = table;
        mapWanted_ = true;
        ListTables();
      },
      [this](TCreateTableDlg* dialog) { emit CreateTableShown(dialog); });
}

void TSetTableDlg::SourceChanged() {
  // The columns of the new source, mapped again once the destination's fields are known.
  fields_->FillSourceRows(wizard_.Session().SourceSetOptions().SourceOptions().OriginColumnNames);
  if (!listed_) {
    sourcePending_ = true;
    return;
  }
  const QString name = Text(wizard_.Session().SourceSetOptions().SourceOptions().NewTableName);
  const int index = table_->findText(name);
  {
    TFillingScope filling(filling_);
    table_->setCurrentIndex(index);
  }
  if (index >= 0) {
    TableChosen(true);
  } else {
    fields_->FillDestFields({}, fields_->Formats());
    emit Changed();
  }
}

void TSetTableDlg::TableChosen(bool mapAgain) {
  const std::string name = table_->currentText().toStdString();
  const std::string schema = schema_->isVisible() ? schema_->currentText().toStdString() : "";
  TTableDestOptions& options = Options();
  TDBObjectFactory& factory = wizard_.TargetFactory();
  const TSourceOptions& sourceOptions = wizard_.Session().SourceSetOptions().SourceOptions();
  auto facts = std::make_shared<TDestTableFacts>();
  wizard_.Post(
      [&options, &factory, &sourceOptions, name, schema, facts] {
        options.SchemaOptions.DestSchema = schema;
        options.TableOptions.DestSchema = schema;
        options.TableOptions.DestTable = name;
        options.BuildTableStruct();
        facts->Fields = options.AllFieldNames();
        facts->Formats = TakeDateFormatChoices(options.DateFormatMatcher(), facts->Fields, sourceOptions.SampleRows);
        if (!name.empty()) facts->Unique = factory.GetDictionary().GetUniqueIndexFields(schema, name);
      },
      [this, facts, mapAgain] {
        FillUpdateKeys(facts->Unique, facts->Fields);
        fields_->FillDestFields(facts->Fields, facts->Formats);
        if (mapAgain) {
          fields_->FillSourceRows(wizard_.Session().SourceSetOptions().SourceOptions().OriginColumnNames);
          fields_->AutoMap(wizard_.Session().SourceSetOptions().SourceOptions().OriginColumnNames.size());
        }
        emit Changed();
      });
}

void TSetTableDlg::FillUpdateKeys(const std::vector<std::string>& unique, const std::vector<std::string>& fields) {
  TFillingScope filling(filling_);
  const QString current = updateKey_->currentText();
  updateKey_->clear();
  QStringList keys;
  for (const auto& list : {unique, fields}) {
    for (const auto& name : list) {
      if (!keys.contains(Text(name))) keys << Text(name);
    }
  }
  updateKey_->addItems(keys);
  updateKey_->setCurrentText(current);
}

void TSetTableDlg::LoadSessionOptions() {
  const TTableDestOptions& options = Options();
  {
    TFillingScope filling(filling_);
    schema_->clear();
    if (!options.SchemaOptions.DestSchema.empty()) schema_->addItem(Text(options.SchemaOptions.DestSchema));
    table_->clear();
    table_->addItem(Text(options.TableOptions.DestTable));
    table_->setCurrentIndex(0);
    const int type = loadType_->findText(Text(options.TableOptions.LoadType));
    loadType_->setCurrentIndex(std::max(0, type));
    LoadTypeChosen();
    const std::vector<std::string> fields = options.AllFieldNames();
    FillUpdateKeys({}, fields);
    updateKey_->setCurrentText(Text(options.TableOptions.UpdateKey));
    const TSourceOptions& source = wizard_.Session().SourceSetOptions().SourceOptions();
    fields_->Load(source, options, fields,
                  TakeDateFormatChoices(Options().DateFormatMatcher(), fields, source.SampleRows));
  }
  wanted_ = options.TableOptions.DestTable;
  listed_ = false;
  sourcePending_ = false;
}

void TSetTableDlg::SaveSessionOptions() {
  TTableDestOptions& options = Options();
  if (schema_->isVisible()) {
    options.SchemaOptions.DestSchema = schema_->currentText().toStdString();
    options.TableOptions.DestSchema = options.SchemaOptions.DestSchema;
  }
  options.TableOptions.DestTable = table_->currentText().trimmed().toStdString();
  options.TableOptions.LoadType = loadType_->currentText().toStdString();
  options.TableOptions.UpdateKey = updateKey_->currentText().trimmed().toStdString();
  fields_->Save(wizard_.Session().SourceSetOptions().SourceOptions(), options);
}

QString TSetTableDlg::Problem() const {
  if (table_->currentText().trimmed().isEmpty()) return "select table name";
  if (loadType_->currentText().trimmed().isEmpty()) return "select load type";
  const bool key = NeedsKey(loadType_->currentText());
  if (key && updateKey_->currentText().trimmed().isEmpty()) return "select update key";
  return Text(fields_->Problem(key ? updateKey_->currentText().trimmed().toStdString() : std::string()));
}

}  // namespace quarrow::ui
