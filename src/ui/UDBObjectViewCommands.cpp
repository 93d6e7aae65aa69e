// The tree's pop-up commands that change or inspect a table: "Drop Table" and "View Table Struct".
// Both run their SQL on the tree model's worker, over its own connection, so a slow server never
// holds up the window.
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>
#include <memory>

#include "db/UDBDictionary.h"
#include "db/UDBKindNames.h"
#include "db/UniConnection.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBTreeModel.h"
#include "ui/UTableStructForm.h"

namespace quarrow::ui {

void TDBObjectView::WireCommands() {
  // The create-table dialog is not part of this version; the entry says so instead of doing nothing.
  createTable_->setToolTip("Create New Table (not available in this version)");
  menu_->setToolTipsVisible(true);
  viewData_->setToolTip("View Table Data");
  ConfirmDrop = [this](const QString& table) {
    std::unique_ptr<QMessageBox> box(NewDropQuestion(table, this));
    return box->exec() == QMessageBox::Ok;
  };
  connect(dropTable_, &QAction::triggered, this, &TDBObjectView::DropTable);
  connect(viewStruct_, &QAction::triggered, this, &TDBObjectView::ViewTableStruct);
}

void TDBObjectView::ModelBound() {
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &TDBObjectView::SelectionChanged);
  connect(model_, &QAbstractItemModel::modelReset, this, &TDBObjectView::SelectionChanged);
  SelectionChanged();
}

QMessageBox* TDBObjectView::NewDropQuestion(const QString& table, QWidget* parent) {
  auto* box = new QMessageBox(QMessageBox::Question, "Drop Table", "Drop table " + table + "?",
                              QMessageBox::Ok | QMessageBox::Cancel, parent);
  box->setDefaultButton(QMessageBox::Cancel);
  return box;
}

QString TDBObjectView::SelectedTable() const {
  if (model_ == nullptr) return {};
  const QModelIndex current = tree_->currentIndex();
  if (!current.isValid() || model_->KindOf(current) != TNodeKind::Table) return {};
  return QString::fromStdString(model_->NameOf(current));
}

void TDBObjectView::SelectionChanged() {
  const bool table = !SelectedTable().isEmpty();
  dropTable_->setEnabled(table);
  viewStruct_->setEnabled(table);
}

void TDBObjectView::ShowMessage(const QString& text, bool error) {
  emit CommandMessage(text);
  // Not exec(): the window keeps running while the box is up.
  auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, "Quarrow", text,
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TDBObjectView::DropTable() {
  const QString table = SelectedTable();
  if (table.isEmpty()) {
    ShowMessage("Please select a table.", false);
    return;
  }
  if (!ConfirmDrop || !ConfirmDrop(table)) return;
  const std::string name = table.toStdString();
  setCursor(Qt::BusyCursor);
  model_->RunCatalogueJob(
      [schema = model_->Schema(), name](TDBDictionary& dictionary, TUniConnection& connection) {
        connection.ExecSQL(dictionary.GetDropTableSql(schema, name));
      },
      [this, table](const std::string& error) {
        unsetCursor();
        if (!error.empty()) ShowMessage(QString::fromStdString(error), true);
        if (error.empty()) Refresh();
        emit TableDropped(table, QString::fromStdString(error));
      });
}

void TDBObjectView::ViewTableStruct() {
  const QString table = SelectedTable();
  if (table.isEmpty()) {
    ShowMessage("Please select a table.", false);
    return;
  }
  auto rows = std::make_shared<TTableStructRows>();
  setCursor(Qt::BusyCursor);
  model_->RunCatalogueJob(
      [schema = model_->Schema(), name = table.toStdString(), rows](TDBDictionary& dictionary, TUniConnection& connection) {
        const auto info = dictionary.GetTableInfo(schema, name);
        *rows = TableStructRowsOf(*info, NormalizeDBType(connection.ProviderName));
      },
      [this, rows](const std::string& error) {
        unsetCursor();
        if (!error.empty()) {
          ShowMessage(QString::fromStdString(error), true);
          return;
        }
        auto* form = new TTableStructForm(*rows, this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->open();
        emit TableStructShown(form);
      });
}

void TDBObjectView::StopReads() {
  if (model_ != nullptr) model_->StopReads();
}

}  // namespace quarrow::ui
