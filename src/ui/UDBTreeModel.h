#pragma once
// The object tree of one database side: the database, "Tables" and "Views", the tables and views,
// and their columns, primary key and indexes. Children are read lazily on the model's own worker
// thread over a connection of its own; a "loading…" child stands in while they load, and a
// failed read shows as an error child instead of the children.
#include <QtCore/QAbstractItemModel>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/UCatalogueItems.h"

namespace quarrow {
class TDBDictionary;
class TUniConnection;
}  // namespace quarrow

namespace quarrow::ui {

class TSerialWorker;

class TDBTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // `settings` says where and who; the model never touches that connection after this.
  explicit TDBTreeModel(const TUniConnection& settings, QObject* parent = nullptr);
  ~TDBTreeModel() override;

  // The schema whose tables and views are listed ("" for kinds without schemas); reloads.
  void SetSchema(const std::string& schema);
  const std::string& Schema() const { return schema_; }
  // Forgets every loaded child and starts over.
  void Refresh();
  // Reads the schema names on the worker; answers through SchemasLoaded.
  void LoadSchemas();

  TNodeKind KindOf(const QModelIndex& index) const;
  std::string NameOf(const QModelIndex& index) const;
  // Whether any read is queued or running.
  bool Loading() const;

  // Work on the tree's database besides listing (a drop, a structure read): `job` runs on the
  // worker, after the reads queued before it, over the model's own connection; `done` gets "" or
  // the failure's message on the model's thread (dropped when the model is gone by then).
  using TCatalogueJob = std::function<void(TDBDictionary& dictionary, TUniConnection& connection)>;
  void RunCatalogueJob(TCatalogueJob job, std::function<void(const std::string& error)> done);
  // Cancels the running statement and waits for the worker to finish; nothing is read afterwards.
  // The side's logoff calls it first, so no read races the closing connection or tunnel.
  void StopReads();

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  // A node's children (or its error) arrived.
  void ChildrenLoaded(const QModelIndex& parent);
  void SchemasLoaded(const QStringList& names, const QString& defaultSchema, bool supportsSchema);
  void SchemasFailed(const QString& message);

 private:
  enum class TLoadState { NotLoaded, Loading, Loaded };
  struct TNode {
    TCatalogueItem item;
    TNode* parent = nullptr;
    std::vector<std::unique_ptr<TNode>> children;
    TLoadState state = TLoadState::NotLoaded;
    std::uint64_t id = 0;
  };
  struct TWorkerState;

  TNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TNode* node) const;
  TNode* AddChild(TNode& parent, TCatalogueItem item);
  void Rebuild();
  void Deliver(std::uint64_t id, std::vector<TCatalogueItem> items, const std::string& error);

  std::string databaseText_;
  std::string schema_;
  std::unique_ptr<TNode> root_;  // invisible; holds the database node
  std::unordered_map<std::uint64_t, TNode*> nodes_;
  std::uint64_t nextId_ = 1;
  std::unique_ptr<TWorkerState> state_;
  std::unique_ptr<TSerialWorker> worker_;  // last: stops before the state its jobs use goes
};

}  // namespace quarrow::ui
