// The tree's pop-up commands that change or inspect a table: "Create Table", "Drop Table" and
// "View Table Struct". They run their SQL on the tree model's worker, over its own connection, so
// a slow server never holds up the window.
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>
#include <QtCore/QPointer>
#include <memory>
#include <string>
#include <vector>

#include "db/UDBDictionary.h"
#include "db/UDBKindNames.h"
#include "db/UUniSqlExecutor.h"
#include "db/UniConnection.h"
#include "engine/UDBImportSettings.h"
#include "tables/UTableCreator.h"
#include "ui/UCreateTableDlg.h"
#include "ui/UDBObjectView.h"
#include "ui/UDBTreeModel.h"

namespace quarrow::ui {

void TDBObjectView::WireCommands() {
  menu_->setToolTipsVisible(true);
  viewData_->setToolTip("View Table Data");
  ConfirmDrop = [this](const QString& table) {
    std::unique_ptr<QMessageBox> box(NewDropQuestion(table, this));
    return box->exec() == QMessageBox::Ok;
  };
  connect(dropTable_, &QAction::triggered, this, &TDBObjectView::DropTable);
  connect(viewStruct_, &QAction::triggered, this, &TDBObjectView::ViewTableStruct);
  connect(createTable_, &QAction::triggered, this, &TDBObjectView::CreateTable);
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

TCreateTableDlg* TDBObjectView::NewTableDialog(bool viewOnly) {
  auto* dialog = new TCreateTableDlg(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetCreator(NewTableCreator(providerName_.toStdString()));
  std::vector<std::string> schemas;
  for (int i = 0; i < schemaBox_->count(); ++i) schemas.push_back(schemaBox_->itemText(i).toStdString());
  dialog->SetSchemas(schemas, model_->Schema(), !schemaBox_->isHidden());
  dialog->SetViewOnly(viewOnly);
  return dialog;
}

void TDBObjectView::CreateTable() {
  if (model_ == nullptr) return;
  TCreateTableDlg* dialog = NewTableDialog(false);
  dialog->SetCreateJob([this, dialog](const TTableInfo& info, auto done) {
    auto sql = std::make_shared<std::string>();
    model_->RunCatalogueJob(
        [info, sql](TDBDictionary&, TUniConnection& connection) {
          TTableInfo table = info;
          auto creator = NewTableCreator(connection.ProviderName);
          creator->UseDefaultFieldType(TDBImportSettings::Instance().DefaultFieldType);
          TUniSqlExecutor executor(&connection);
          creator->SetExecutor(&executor);
          creator->SetTableInfo(&table);
          creator->BuildSql();
          *sql = creator->GetSql();
          creator->CreateTable();
        },
        [this, dialog = QPointer<TCreateTableDlg>(dialog), sql, done](const std::string& error) {
          if (error.empty()) Refresh();
          if (dialog) done(*sql, error);
        });
  });
  dialog->open();
  emit CreateTableShown(dialog);
}

void TDBObjectView::ViewTableStruct() {
  const QString table = SelectedTable();
  if (table.isEmpty()) {
    ShowMessage("Please select a table.", false);
    return;
  }
  auto info = std::make_shared<std::unique_ptr<TTableInfo>>();
  setCursor(Qt::BusyCursor);
  model_->RunCatalogueJob(
      [schema = model_->Schema(), name = table.toStdString(), info](TDBDictionary& dictionary, TUniConnection&) {
        *info = dictionary.GetTableInfo(schema, name);
      },
      [this, info](const std::string& error) {
        unsetCursor();
        if (!error.empty()) {
          ShowMessage(QString::fromStdString(error), true);
          return;
        }
        TCreateTableDlg* dialog = NewTableDialog(true);
        dialog->SetSchema((*info)->SchemaName);
        dialog->TableNameEdit()->setText(QString::fromStdString((*info)->TableName));
        dialog->FillFromTableInfo(**info);
        dialog->open();
        emit TableStructShown(dialog);
      });
}

void TDBObjectView::StopReads() {
  if (model_ != nullptr) model_->StopReads();
}

}  // namespace quarrow::ui
