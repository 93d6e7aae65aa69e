#include "ui/UDBObjectView.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include "db/UniConnection.h"
#include "ui/UDBTreeModel.h"

namespace quarrow::ui {

TDBObjectView::TDBObjectView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* schemaRow = new QHBoxLayout;
  schemaLabel_ = new QLabel("Schema", this);
  schemaBox_ = new QComboBox(this);
  schemaBox_->setEnabled(false);
  schemaBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  schemaRow->addWidget(schemaLabel_);
  schemaRow->addWidget(schemaBox_, 1);
  layout->addLayout(schemaRow);
  tree_ = new QTreeView(this);
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Long names scroll sideways instead of being cut short.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_->setTextElideMode(Qt::ElideNone);
  layout->addWidget(tree_, 1);

  menu_ = new QMenu(this);
  refresh_ = menu_->addAction("Refresh");
  refresh_->setToolTip("Refresh Object Tree");
  refresh_->setShortcut(QKeySequence::Refresh);
  refresh_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(refresh_);
  createTable_ = menu_->addAction("Create Table");
  createTable_->setToolTip("Create New Table");
  dropTable_ = menu_->addAction("Drop Table");
  viewStruct_ = menu_->addAction("View Table Struct");
  viewData_ = menu_->addAction("View Table Data");
  for (QAction* action : {refresh_, createTable_, dropTable_, viewStruct_, viewData_}) action->setEnabled(false);
  WireCommands();

  connect(refresh_, &QAction::triggered, this, &TDBObjectView::Refresh);
  connect(viewData_, &QAction::triggered, this, &TDBObjectView::ViewData);
  connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    TNodeKind kind = model_ != nullptr ? model_->KindOf(index) : TNodeKind::Error;
    if (kind == TNodeKind::Table || kind == TNodeKind::View) ViewData();
  });
  connect(tree_, &QTreeView::customContextMenuRequested, this, &TDBObjectView::ShowMenu);
  connect(schemaBox_, &QComboBox::textActivated, this, [this](const QString& schema) {
    if (model_ != nullptr) model_->SetSchema(schema.toStdString());
    if (model_ != nullptr) tree_->expand(model_->index(0, 0));
  });
  Clear();
}

TDBObjectView::~TDBObjectView() = default;

void TDBObjectView::Bind(const TUniConnection& settings) {
  Clear();
  model_ = new TDBTreeModel(settings, this);
  tree_->setModel(model_);
  connect(model_, &TDBTreeModel::SchemasLoaded, this, &TDBObjectView::SchemasArrived);
  tree_->expand(model_->index(0, 0));
  refresh_->setEnabled(true);
  viewData_->setEnabled(true);
  createTable_->setEnabled(true);
  providerName_ = QString::fromStdString(settings.ProviderName);
  ModelBound();
  model_->LoadSchemas();
}

void TDBObjectView::Clear() {
  tree_->setModel(nullptr);
  if (model_ != nullptr) {
    model_->StopReads();
    model_->deleteLater();
    model_ = nullptr;
  }
  schemaBox_->clear();
  schemaBox_->setEnabled(false);
  schemaLabel_->setVisible(false);
  schemaBox_->setVisible(false);
  for (QAction* action : {refresh_, createTable_, dropTable_, viewStruct_, viewData_}) action->setEnabled(false);
}

void TDBObjectView::Refresh() {
  if (model_ == nullptr) return;
  model_->Refresh();
  tree_->expand(model_->index(0, 0));
  tree_->scrollToTop();
}

void TDBObjectView::SchemasArrived(const QStringList& names, const QString& defaultSchema, bool supportsSchema) {
  schemaLabel_->setVisible(supportsSchema);
  schemaBox_->setVisible(supportsSchema);
  if (!supportsSchema) return;
  schemaBox_->clear();
  schemaBox_->addItems(names);
  schemaBox_->setCurrentText(defaultSchema);
  schemaBox_->setEnabled(true);
  if (model_ != nullptr && model_->Schema() != defaultSchema.toStdString()) {
    model_->SetSchema(defaultSchema.toStdString());
    tree_->expand(model_->index(0, 0));
  }
}

void TDBObjectView::ViewData() {
  if (model_ == nullptr) return;
  const QModelIndex selected = tree_->currentIndex();
  const TNodeKind kind = selected.isValid() ? model_->KindOf(selected) : TNodeKind::Error;
  if (kind != TNodeKind::Table && kind != TNodeKind::View) {
    QMessageBox::information(this, "Quarrow", "Please select a " + providerName_ + " table or view.");
    return;
  }
  emit ViewTableDataRequested(QString::fromStdString(model_->Schema()),
                              QString::fromStdString(model_->NameOf(selected)));
}

void TDBObjectView::ShowMenu(const QPoint& at) { menu_->popup(tree_->viewport()->mapToGlobal(at)); }

}  // namespace quarrow::ui
