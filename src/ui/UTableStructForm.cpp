#include "ui/UTableStructForm.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <exception>

#include "db/UTableInfo.h"
#include "tables/UTableCreator.h"

namespace quarrow::ui {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

QTableWidgetItem* Cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

QTableWidgetItem* Check(bool on) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  return item;
}

QTableWidget* Grid(const QStringList& captions, QWidget* parent) {
  auto* grid = new QTableWidget(0, static_cast<int>(captions.size()), parent);
  grid->setHorizontalHeaderLabels(captions);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->verticalHeader()->setVisible(false);
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

}  // namespace

TTableStructRows TableStructRowsOf(const TTableInfo& info, const std::string& kind) {
  TTableStructRows rows;
  rows.Schema = info.SchemaName;
  rows.Table = info.TableName;
  for (const auto& name : info.FieldNames) {
    rows.Columns.push_back({name, info.FieldTypes.Value(name), info.Defaults.Value(name),
                            info.NotNull.Value(name) == "-1", info.PrimaryKeys.Has(name),
                            info.Identities.Value(name) == "-1"});
  }
  for (const auto& [name, columns] : info.IndexColumns.Entries()) {
    rows.Indexes.push_back({name, columns, info.IndexKinds.Value(name) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE"});
  }
  try {
    // The creator reads the structure it is given; a copy keeps the caller's untouched.
    TTableInfo copy = info;
    auto creator = NewTableCreator(kind);
    creator->SetTableInfo(&copy);
    creator->BuildSql();
    rows.Sql = creator->GetSql();
  } catch (const std::exception& e) {
    rows.Sql = std::string("-- The CREATE TABLE text could not be built: ") + e.what();
  }
  return rows;
}

TTableStructForm::TTableStructForm(const TTableStructRows& rows, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Create Table");
  auto* layout = new QVBoxLayout(this);
  auto* names = new QFormLayout;
  if (!rows.Schema.empty()) {
    auto* schema = new QLineEdit(Text(rows.Schema), this);
    schema->setReadOnly(true);
    names->addRow("Schema", schema);
  }
  auto* table = new QLineEdit(Text(rows.Table), this);
  table->setReadOnly(true);
  names->addRow("Table Name", table);
  layout->addLayout(names);

  pages_ = new QTabWidget(this);
  columns_ = Grid({"Field Name", "Data Type", "Default ", "Not Null", "Primary Key", "Auto Increament"}, pages_);
  columns_->setRowCount(static_cast<int>(rows.Columns.size()));
  int row = 0;
  for (const auto& column : rows.Columns) {
    columns_->setItem(row, 0, Cell(Text(column.Name)));
    columns_->setItem(row, 1, Cell(Text(column.Type)));
    columns_->setItem(row, 2, Cell(Text(column.Default)));
    columns_->setItem(row, 3, Check(column.NotNull));
    columns_->setItem(row, 4, Check(column.PrimaryKey));
    columns_->setItem(row, 5, Check(column.AutoIncrement));
    ++row;
  }
  columns_->resizeColumnsToContents();
  pages_->addTab(columns_, "Columns");

  indexes_ = Grid({"Index Name", "Columns", "Index Type"}, pages_);
  indexes_->setRowCount(static_cast<int>(rows.Indexes.size()));
  row = 0;
  for (const auto& index : rows.Indexes) {
    indexes_->setItem(row, 0, Cell(Text(index.Name)));
    indexes_->setItem(row, 1, Cell(Text(index.Columns)));
    indexes_->setItem(row, 2, Cell(Text(index.Kind)));
    ++row;
  }
  indexes_->resizeColumnsToContents();
  pages_->addTab(indexes_, "Indexes");

  sql_ = new QPlainTextEdit(Text(rows.Sql), pages_);
  sql_->setReadOnly(true);
  sql_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  sql_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pages_->addTab(sql_, "View SQL");
  layout->addWidget(pages_, 1);

  // Viewing only: nothing here changes the table.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 420);
}

}  // namespace quarrow::ui
