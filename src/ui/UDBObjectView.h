#pragma once
// One side's page of the left panel: the "Schema" box (for kinds with schemas) above the object
// tree, and the tree's pop-up menu.
#include <QtWidgets/QWidget>
#include <QtCore/QString>
#include <memory>

namespace quarrow {
class TUniConnection;
}

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeView;

namespace quarrow::ui {

class TDBTreeModel;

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
  QAction* ViewDataAction() const { return viewData_; }

  // "View Table Data" (menu item or double-click): asks for the selected table's or view's rows,
  // or says what to select.
  void ViewData();

 signals:
  void ViewTableDataRequested(const QString& schema, const QString& name);

 private:
  void ShowMenu(const QPoint& at);
  void SchemasArrived(const QStringList& names, const QString& defaultSchema, bool supportsSchema);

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
