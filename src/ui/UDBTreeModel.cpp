#include "ui/UDBTreeModel.h"

#include <QtGui/QBrush>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <exception>
#include <mutex>

#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

// Used by the worker's jobs (and by the constructor before the first job); the GUI thread only
// cancels, under `guard`, which the worker holds while it replaces or frees the connection.
struct TDBTreeModel::TWorkerState {
  TUniConnection settings;
  std::mutex guard;
  std::unique_ptr<TUniConnection> connection;
  std::unique_ptr<TDBDictionary> dictionary;

  TDBDictionary& Dictionary() {
    if (!connection || !connection->Connected()) {
      Drop();
      auto fresh = std::make_unique<TUniConnection>();
      fresh->AssignSettings(settings);
      {
        std::lock_guard lock(guard);
        connection = std::move(fresh);
      }
      connection->Open();
      dictionary = TDBObjectFactory::CreateDictionary(*connection);
    }
    return *dictionary;
  }
  // After a failure the next read starts from a fresh connection.
  void Drop() {
    dictionary.reset();
    std::lock_guard lock(guard);
    connection.reset();
  }
  void Cancel() {
    std::lock_guard lock(guard);
    if (connection) connection->Cancel();
  }
};

namespace {

QIcon KindIcon(TNodeKind kind) {
  QStyle* style = QApplication::style();
  if (style == nullptr) return {};
  switch (kind) {
    case TNodeKind::Database: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case TNodeKind::Tables:
    case TNodeKind::Views: return style->standardIcon(QStyle::SP_DirIcon);
    case TNodeKind::Table: return style->standardIcon(QStyle::SP_FileIcon);
    case TNodeKind::View: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case TNodeKind::Column: return style->standardIcon(QStyle::SP_ArrowRight);
    case TNodeKind::Key: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case TNodeKind::Index: return style->standardIcon(QStyle::SP_FileDialogListView);
    case TNodeKind::Loading: return style->standardIcon(QStyle::SP_BrowserReload);
    case TNodeKind::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
  }
  return {};
}

}  // namespace

TDBTreeModel::TDBTreeModel(const TUniConnection& settings, QObject* parent)
    : QAbstractItemModel(parent), databaseText_(settings.Database), state_(std::make_unique<TWorkerState>()) {
  state_->settings.AssignSettings(settings);
  worker_ = std::make_unique<TSerialWorker>();
  Rebuild();
}

TDBTreeModel::~TDBTreeModel() = default;

void TDBTreeModel::SetSchema(const std::string& schema) {
  schema_ = schema;
  if (!schema.empty()) databaseText_ = schema;
  Refresh();
}

void TDBTreeModel::Refresh() {
  beginResetModel();
  Rebuild();
  endResetModel();
}

void TDBTreeModel::Rebuild() {
  nodes_.clear();
  root_ = std::make_unique<TNode>();
  root_->state = TLoadState::Loaded;
  TNode* database = AddChild(*root_, {TNodeKind::Database, databaseText_, databaseText_});
  database->state = TLoadState::Loaded;
  AddChild(*database, {TNodeKind::Tables, "", "Tables"});
  AddChild(*database, {TNodeKind::Views, "", "Views"});
}

TDBTreeModel::TNode* TDBTreeModel::AddChild(TNode& parent, TCatalogueItem item) {
  auto node = std::make_unique<TNode>();
  node->item = std::move(item);
  node->parent = &parent;
  node->id = nextId_++;
  if (!HasCatalogueChildren(node->item.Kind)) node->state = TLoadState::Loaded;
  nodes_[node->id] = node.get();
  parent.children.push_back(std::move(node));
  return parent.children.back().get();
}

void TDBTreeModel::LoadSchemas() {
  if (!worker_) return;
  TWorkerState* state = state_.get();
  worker_->Post([this, state] {
    QStringList names;
    QString defaultSchema;
    bool supports = false;
    std::string error;
    try {
      TDBDictionary& dictionary = state->Dictionary();
      supports = dictionary.SupportsSchema();
      if (supports) {
        for (const auto& name : dictionary.GetSchemaNames()) names << QString::fromStdString(name);
        defaultSchema = QString::fromStdString(dictionary.GetDefaultSchema());
      }
    } catch (const std::exception& e) {
      error = e.what();
      state->Drop();
    }
    RunOnObjectThread(this, [this, names, defaultSchema, supports, error] {
      if (!error.empty()) {
        emit SchemasFailed(QString::fromStdString(error));
      } else {
        emit SchemasLoaded(names, defaultSchema, supports);
      }
    });
  });
}

bool TDBTreeModel::Loading() const { return worker_ && worker_->Busy(); }

void TDBTreeModel::RunCatalogueJob(TCatalogueJob job, std::function<void(const std::string& error)> done) {
  if (!worker_) return;
  TWorkerState* state = state_.get();
  worker_->Post([this, state, job = std::move(job), done = std::move(done)] {
    std::string error;
    try {
      TDBDictionary& dictionary = state->Dictionary();
      job(dictionary, *state->connection);
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "The database refused the request";
      state->Drop();
    }
    RunOnObjectThread(this, [done, error] { done(error); });
  });
}

void TDBTreeModel::StopReads() {
  if (!worker_) return;
  state_->Cancel();
  worker_.reset();  // drops the queued reads and joins the running one
  // The tree's own connection closes now, while the side's tunnel still carries it.
  state_->Drop();
}

TDBTreeModel::TNode* TDBTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : root_.get();
}

QModelIndex TDBTreeModel::IndexOf(const TNode* node) const {
  if (node == nullptr || node == root_.get() || node->parent == nullptr) return {};
  const auto& siblings = node->parent->children;
  for (size_t row = 0; row < siblings.size(); ++row) {
    if (siblings[row].get() == node) return createIndex(static_cast<int>(row), 0, const_cast<TNode*>(node));
  }
  return {};
}

TNodeKind TDBTreeModel::KindOf(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->item.Kind : TNodeKind::Database;
}

std::string TDBTreeModel::NameOf(const QModelIndex& index) const {
  return index.isValid() ? NodeOf(index)->item.Name : std::string();
}

QModelIndex TDBTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TNode* node = NodeOf(parent);
  if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
  return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
}

QModelIndex TDBTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(NodeOf(child)->parent);
}

int TDBTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(NodeOf(parent)->children.size());
}

int TDBTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TDBTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TNode* node = NodeOf(index);
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(node->item.Text);
    case Qt::ToolTipRole:
      return node->item.Kind == TNodeKind::Error ? QVariant(QString::fromStdString(node->item.Text)) : QVariant();
    case Qt::DecorationRole:
      return KindIcon(node->item.Kind);
    case Qt::ForegroundRole:
      if (node->item.Kind == TNodeKind::Error) return QBrush(Qt::darkRed);
      if (node->item.Kind == TNodeKind::Loading) return QBrush(Qt::gray);
      return {};
    default:
      return {};
  }
}

bool TDBTreeModel::hasChildren(const QModelIndex& parent) const {
  const TNode* node = NodeOf(parent);
  if (node->state == TLoadState::NotLoaded) return true;
  return !node->children.empty();
}

bool TDBTreeModel::canFetchMore(const QModelIndex& parent) const {
  return NodeOf(parent)->state == TLoadState::NotLoaded;
}

void TDBTreeModel::fetchMore(const QModelIndex& parent) {
  TNode* node = NodeOf(parent);
  if (node->state != TLoadState::NotLoaded) return;
  if (!worker_) return;
  node->state = TLoadState::Loading;
  beginInsertRows(parent, 0, 0);
  AddChild(*node, {TNodeKind::Loading, "", "loading…"});
  endInsertRows();

  TWorkerState* state = state_.get();
  worker_->Post([this, state, id = node->id, kind = node->item.Kind, name = node->item.Name, schema = schema_] {
    std::vector<TCatalogueItem> items;
    std::string error;
    try {
      items = ReadCatalogueChildren(state->Dictionary(), kind, schema, name);
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "The catalogue could not be read";
      state->Drop();
    }
    RunOnObjectThread(this, [this, id, items = std::move(items), error]() mutable { Deliver(id, std::move(items), error); });
  });
}

void TDBTreeModel::Deliver(std::uint64_t id, std::vector<TCatalogueItem> items, const std::string& error) {
  auto found = nodes_.find(id);
  if (found == nodes_.end()) return;  // refreshed away while it loaded
  TNode* node = found->second;
  const QModelIndex parentIndex = IndexOf(node);
  if (!node->children.empty()) {
    beginRemoveRows(parentIndex, 0, static_cast<int>(node->children.size()) - 1);
    for (const auto& child : node->children) nodes_.erase(child->id);
    node->children.clear();
    endRemoveRows();
  }
  if (!error.empty()) items = {{TNodeKind::Error, "", error}};
  node->state = TLoadState::Loaded;
  if (!items.empty()) {
    beginInsertRows(parentIndex, 0, static_cast<int>(items.size()) - 1);
    for (auto& item : items) AddChild(*node, std::move(item));
    endInsertRows();
  }
  emit ChildrenLoaded(parentIndex);
}

}  // namespace quarrow::ui
