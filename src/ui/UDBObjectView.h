#pragma once
// One side's page of the left panel: the "Schema" box (for kinds with schemas) above the object
// tree, and the tree's pop-up menu.
#include <QtWidgets/QWidget>
#include <QtCore/QString>
#include <functional>
#include <memory>

namespace quarrow {
class TUniConnection;
}

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMessageBox;
class QTreeView;

namespace quarrow::ui {

class TDBTreeModel;
class TCreateTableDlg;

class TDBObjectView : public QWidget {
  Q_OBJECT

 public:
  explicit TDBObjectView(QWidget* parent = nullptr);
  ~TDBObjectView() override;

  // Shows the objects of the database `settings` points at, read over a connection of its own.
  void Bind(const TUniConnection& settings);
  // Empties the tree and the schema box (after a logoff).
  void Clear();
  void Refresh();

  TDBTreeModel* Model() const { return model_; }
  QTreeView* Tree() const { return tree_; }
  QComboBox* SchemaBox() const { return schemaBox_; }
  QAction* RefreshAction() const { return refresh_; }

  // "View Table Data" (menu item or double-click): asks for the selected table's or view's rows,
  // or says what to select.
  void ViewData();

  QAction* CreateTableAction() const { return createTable_; }
  QAction* DropTableAction() const { return dropTable_; }
  QAction* ViewStructAction() const { return viewStruct_; }
  QAction* ViewDataAction() const { return viewData_; }

  // The selected table's name; empty unless a table (not a view) is selected.
  QString SelectedTable() const;
  // "Drop Table": asks, drops on the tree's worker, then refreshes.
  void DropTable();
  // "View Table Struct": reads the structure on the tree's worker, then shows it in the
  // create-table dialog, view-only.
  void ViewTableStruct();
  // "Create Table": the create-table dialog, empty; the table is created on the tree's worker
  // and the tree read again.
  void CreateTable();
  // Cancels and waits for the tree's reads (before the side logs off).
  void StopReads();
  // Asked before a drop; true goes ahead. Shows NewDropQuestion unless replaced (tests).
  std::function<bool(const QString& question)> ConfirmDrop;
  // The question the drop asks ("Drop table <name>?", OK and Cancel).
  static QMessageBox* NewDropQuestion(const QString& table, QWidget* parent);

 signals:
  void ViewTableDataRequested(const QString& schema, const QString& name);
  // A drop ended: `error` is empty when the table is gone.
  void TableDropped(const QString& table, const QString& error);
  // The structure dialog opened (window-modal, deleted when closed).
  void TableStructShown(TCreateTableDlg* form);
  // The create-table dialog opened (window-modal, deleted when closed).
  void CreateTableShown(TCreateTableDlg* dialog);
  // A command's failure or missing selection, as shown in its message box.
  void CommandMessage(const QString& text);

 private:
  void ShowMenu(const QPoint& at);
  void SchemasArrived(const QStringList& names, const QString& defaultSchema, bool supportsSchema);
  // The pop-up commands' connections (UDBObjectViewCommands.cpp).
  void WireCommands();
  void ModelBound();
  void SelectionChanged();
  void ShowMessage(const QString& text, bool error);
  // The create-table dialog for this side's kind and schemas.
  TCreateTableDlg* NewTableDialog(bool viewOnly);

  QLabel* schemaLabel_ = nullptr;
  QComboBox* schemaBox_ = nullptr;
  QTreeView* tree_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* refresh_ = nullptr;
  QAction* createTable_ = nullptr;
  QAction* dropTable_ = nullptr;
  QAction* viewStruct_ = nullptr;
  QAction* viewData_ = nullptr;
  TDBTreeModel* model_ = nullptr;  // owned by this widget (Qt parent)
  QString providerName_;
};

}  // namespace quarrow::ui
