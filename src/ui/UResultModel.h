#pragma once
// The rows of a statement in a grid, for the SQL window and the data viewer. The statement runs
// on the model's own worker thread over a connection of its own; rows arrive in blocks as the
// view scrolls (canFetchMore/fetchMore) and wait in a block store that keeps only a few blocks in
// memory. NULL shows as a grey "(null)", unlike an empty text; binary values as their size and
// leading bytes in hexadecimal; numbers right-aligned.
// The rows of a plain select of one table whose result holds its primary key can be edited:
// changes wait as pending updates (shaded) until Post writes them, one UPDATE per row keyed by the
// primary key, on the worker.
#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "db/DataProvider.h"
#include "db/UResultBlockStore.h"
#include "db/UResultTable.h"
#include "ui/UCellText.h"

namespace quarrow {
class TUniConnection;
}

namespace quarrow::ui {

class TSerialWorker;

// How one run ended.
struct TRunSummary {
  bool HasRows = false;      // the last statement returned rows (now in the model)
  bool Failed = false;       // a statement failed
  bool Stopped = false;      // Stop ended it
  int64_t TotalAffected = 0;
  int64_t RecordCount = -1;  // counted records of a query; -1 when not counted
  double Seconds = 0;
  int ErrorLine = 0;         // the line of the editor a statement's error names; 0 when none
};

class TResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr const char* kNullText = kNullCellText;

  // `settings` says where and who; the model never touches that connection after this.
  explicit TResultModel(const TUniConnection& settings, QObject* parent = nullptr);
  ~TResultModel() override;

  // Rows read per block (1 to 65535).
  void SetBlockRows(int rows);
  int BlockRows() const { return blockRows_; }
  // Runs `script` (see TSqlBatchRunner); the previous result goes. Answers through Message,
  // ResultStarted and Finished. `firstLine` is the editor's line the script starts on: an error
  // that names a line of its statement is told as "Line n: " and the editor's line.
  void Run(const QString& script, bool countRecords, int firstLine = 1);
  // Ends the running statement (and the run); safe at any time.
  void Stop();
  bool Running() const { return running_; }

  const TRunSummary& Summary() const { return summary_; }
  // Rows fetched so far, and how many of them are in memory now.
  qint64 FetchedRows() const { return store_.Rows(); }
  qint64 RowsInMemory() const { return store_.CachedRows(); }
  bool AtEnd() const { return atEnd_; }
  bool Fetching() const { return fetching_; }
  // The value as text, "" for NULL (copying from the grid); a binary value in hexadecimal.
  QString PlainText(int row, int column);
  TFieldType ColumnType(int column) const;
  // A value the grid cannot show whole: a long-text or binary column's, or a text longer than a
  // cell shows.
  bool IsLongValue(int row, int column) const;

  // Whether the rows can be edited, and if not, why ("Read only: ...").
  bool Editable() const { return hasResult_ && table_.Writable(); }
  QString ReadOnlyReason() const;
  // Rows with changes not yet posted, and whether a post is under way.
  int PendingRows() const { return static_cast<int>(pending_.size()); }
  bool CellPending(int row, int column) const;
  bool Posting() const { return posting_; }
  // Writes the pending changes to the table on the worker (the rest of the result is read first,
  // so the connection is free): each row in its own UPDATE; a row the database refuses adds its
  // message and an empty line to Message (as an error) and goes back to its old values.
  void Post();
  // Forgets the pending changes.
  void CancelUpdates();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  // A line for the messages pane: server messages, errors, counts.
  void Message(const QString& text, bool isError);
  // The columns of the result are known and its first rows are in.
  void ResultStarted();
  void Finished(const TRunSummary& summary);
  // A further block of rows is in.
  void RowsFetched();
  // The rows changed so far reached a multiple of 1000.
  void Progress(qint64 totalAffected);
  // The pending changes changed (an edit, a post, a cancel).
  void EditsChanged();
  // A post ended: rows written and rows the database refused.
  void Posted(int written, int refused);

 private:
  struct TWorkerState;
  struct TCellEdit {
    bool IsNull = false;
    QString Text;
  };
  using TRowEdits = std::map<int, TCellEdit>;

  // The cell's value as shown: a pending or posted change, else what was read.
  const TCellEdit* EditOf(int row, int column) const;
  bool StoredNull(int row, int column) const;
  std::string_view StoredText(int row, int column) const;
  void PostEnded(std::uint64_t generation, const std::vector<int>& written, const std::vector<std::pair<int, QString>>& refused);

  void Deliver(std::uint64_t generation, TResultBlock block, bool atEnd);
  void StartResult(std::uint64_t generation, std::vector<TFieldInfo> fields, TResultTable table);
  void Finish(std::uint64_t generation, TRunSummary summary);
  void PostMessage(std::uint64_t generation, const QString& text, bool isError);
  void FetchFailed(std::uint64_t generation, const QString& text, bool stopped);

  int blockRows_ = 50;
  std::uint64_t generation_ = 0;
  bool running_ = false;
  bool fetching_ = false;
  bool atEnd_ = true;
  bool firstBlockPending_ = false;
  TRunSummary summary_;
  std::vector<TFieldInfo> fields_;
  std::vector<bool> rightAligned_;
  std::vector<bool> binary_;
  bool hasResult_ = false;
  bool posting_ = false;
  TResultTable table_;
  std::map<int, TRowEdits> pending_;
  std::map<int, TRowEdits> posted_;  // written: shown instead of the rows as read
  mutable TResultBlockStore store_;
  std::unique_ptr<TWorkerState> state_;
  std::unique_ptr<TSerialWorker> worker_;  // last: stops before the state its jobs use goes
};

}  // namespace quarrow::ui

Q_DECLARE_METATYPE(quarrow::ui::TRunSummary)
