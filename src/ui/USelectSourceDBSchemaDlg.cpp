#include "ui/USelectSourceDBSchemaDlg.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <memory>

#include "db/UDBObjectFactory.h"
#include "session/UConvertSession.h"
#include "session/UNItemSetOptions.h"
#include "ui/UConvertWizard.h"
#include "ui/UQtText.h"
#include "ui/UTableLists.h"

namespace quarrow::ui {

namespace {

enum Column { kInclude = 0, kTable = 1 };

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(TConvertWizard& wizard)
    : TWizardDlg(wizard), schemaRow_(*this, filling_, [this] { ListTables(); }) {
  setObjectName("TSelectSourceDBSchemaDlg");
  tables_ = new QTableWidget(0, 2, this);
  tables_->setObjectName("grdTableList");
  tables_->setHorizontalHeaderLabels({"Include", "Table"});
  tables_->verticalHeader()->setVisible(false);
  tables_->horizontalHeader()->setSectionResizeMode(kInclude, QHeaderView::ResizeToContents);
  tables_->horizontalHeader()->setSectionResizeMode(kTable, QHeaderView::Stretch);
  tables_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tables_->setSelectionMode(QAbstractItemView::SingleSelection);
  selectAll_ = new QPushButton("Select All", this);
  selectAll_->setObjectName("btnSelectAll");
  selectNone_ = new QPushButton("Select None", this);
  selectNone_->setObjectName("btnSelectNone");

  schemaRow_.Layout->insertWidget(0, schemaRow_.Label);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll_);
  buttons->addWidget(selectNone_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(schemaRow_.Layout);
  layout->addWidget(tables_, 1);
  layout->addLayout(buttons);

  connect(tables_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_ && item->column() == kInclude) emit Changed();
  });
  connect(selectAll_, &QPushButton::clicked, this, [this] { SetAll(true); });
  connect(selectNone_, &QPushButton::clicked, this, [this] { SetAll(false); });
}

TNItemSourceSetOptions& TSelectSourceDBSchemaDlg::SetOptions() const {
  return dynamic_cast<TNItemSourceSetOptions&>(wizard_.Session().SourceSetOptions());
}

TSchemaChoiceOptions& TSelectSourceDBSchemaDlg::Choice() const {
  return dynamic_cast<TSchemaChoiceOptions&>(SetOptions().Choice());
}

void TSelectSourceDBSchemaDlg::Entered() {
  if (!listed_) ListTables();
}

void TSelectSourceDBSchemaDlg::ListTables() {
  auto lists = std::make_shared<TTableLists>();
  const std::string schema = schemaRow_.Schema->currentText().toStdString();
  const bool views = schemaRow_.ShowViews->isChecked();
  // Before the first list the rows are those of a loaded session: they stay checked as they are.
  const std::vector<std::string> checked = listed_ ? std::vector<std::string>{} : CheckedItems();
  const bool keepChecks = !listed_ && tables_->rowCount() > 0;
  TDBObjectFactory& factory = wizard_.SourceFactory();
  wizard_.Post([lists, schema, views, &factory] { *lists = ReadSourceTableLists(factory.GetDictionary(), schema, views); },
               [this, lists, checked, keepChecks] {
                 {
                   TFillingScope filling(filling_);
                   ShowSchemaList(*lists, *schemaRow_.Label, *schemaRow_.Schema);
                 }
                 // A new list shows every table checked; a loaded session checks exactly its own.
                 FillRows(lists->Tables, keepChecks ? checked : lists->Tables);
                 listed_ = true;
                 emit Changed();
               });
}

void TSelectSourceDBSchemaDlg::FillRows(const std::vector<std::string>& names, const std::vector<std::string>& checked) {
  TFillingScope filling(filling_);
  tables_->setRowCount(0);
  tables_->setRowCount(static_cast<int>(names.size()));
  for (int row = 0; row < tables_->rowCount(); ++row) {
    const std::string& name = names[static_cast<size_t>(row)];
    auto* include = new QTableWidgetItem;
    include->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    include->setCheckState(Contains(checked, name) ? Qt::Checked : Qt::Unchecked);
    tables_->setItem(row, kInclude, include);
    auto* table = new QTableWidgetItem(Text(name));
    table->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    tables_->setItem(row, kTable, table);
  }
}

void TSelectSourceDBSchemaDlg::SetAll(bool include) {
  {
    TFillingScope filling(filling_);
    for (int row = 0; row < tables_->rowCount(); ++row) {
      tables_->item(row, kInclude)->setCheckState(include ? Qt::Checked : Qt::Unchecked);
    }
  }
  emit Changed();
}

std::vector<std::string> TSelectSourceDBSchemaDlg::CheckedItems() const {
  std::vector<std::string> items;
  for (int row = 0; row < tables_->rowCount(); ++row) {
    if (tables_->item(row, kInclude)->checkState() == Qt::Checked) {
      items.push_back(tables_->item(row, kTable)->text().toStdString());
    }
  }
  return items;
}

void TSelectSourceDBSchemaDlg::CheckItems(const std::vector<std::string>& items) {
  {
    TFillingScope filling(filling_);
    for (int row = 0; row < tables_->rowCount(); ++row) {
      const bool include = Contains(items, tables_->item(row, kTable)->text().toStdString());
      tables_->item(row, kInclude)->setCheckState(include ? Qt::Checked : Qt::Unchecked);
    }
  }
  emit Changed();
}

void TSelectSourceDBSchemaDlg::LoadSessionOptions() {
  const TSchemaChoiceOptions& choice = Choice();
  TFillingScope filling(filling_);
  schemaRow_.ShowSaved(choice.SchemaOptions.SourceSchema, choice.SchemaOptions.ShowViews);
  // The saved tables until the source's list is read (when the page is shown).
  FillRows(choice.ItemsOptions.SelectedItems, choice.ItemsOptions.SelectedItems);
  listed_ = false;
  committed_ = {choice.SchemaOptions.SourceSchema};
  for (const auto& item : choice.ItemsOptions.SelectedItems) committed_.push_back(item);
}

void TSelectSourceDBSchemaDlg::SaveSessionOptions() {
  TSchemaChoiceOptions& choice = Choice();
  choice.SchemaOptions.ShowViews = schemaRow_.ShowViews->isChecked();
  if (listed_ && !schemaRow_.Schema->isHidden()) {
    choice.SchemaOptions.SourceSchema = schemaRow_.Schema->currentText().toStdString();
  }
  choice.ItemsOptions.SelectedItems = CheckedItems();
}

QString TSelectSourceDBSchemaDlg::Problem() const {
  if (CheckedItems().empty()) return "Please select items.";
  return {};
}

void TSelectSourceDBSchemaDlg::PointAtProblem() { tables_->setFocus(); }

void TSelectSourceDBSchemaDlg::Leave(const std::function<void()>& go) {
  const TSchemaChoiceOptions& choice = Choice();
  std::vector<std::string> chosen{choice.SchemaOptions.SourceSchema};
  for (const auto& item : choice.ItemsOptions.SelectedItems) chosen.push_back(item);
  if (chosen == committed_) {
    go();
    return;
  }
  // The first chosen table's columns, for the pages that show or map columns.
  TNItemSourceSetOptions& set = SetOptions();
  auto read = std::make_shared<bool>(false);
  wizard_.Post(
      [&set, read] {
        set.SelectItem(0, true);
        *read = true;
      },
      [this, read, chosen, go] {
        if (!*read) return;
        committed_ = chosen;
        emit SourceChanged();
        go();
      });
}

}  // namespace quarrow::ui
