#pragma once
// The rows of a statement in a grid, for the SQL window and the data viewer. The statement runs
// on the model's own worker thread over a connection of its own; rows arrive in blocks as the
// view scrolls (canFetchMore/fetchMore) and wait in a block store that keeps only a few blocks in
// memory. NULL shows as a grey "(null)", unlike an empty text; binary values as their size and
// leading bytes in hexadecimal; numbers right-aligned.
#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/DataProvider.h"
#include "db/UResultBlockStore.h"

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
};

class TResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr const char* kNullText = "(null)";

  // `settings` says where and who; the model never touches that connection after this.
  explicit TResultModel(const TUniConnection& settings, QObject* parent = nullptr);
  ~TResultModel() override;

  // Rows read per block (1 to 65535).
  void SetBlockRows(int rows);
  int BlockRows() const { return blockRows_; }
  // Runs `script` (see TSqlBatchRunner); the previous result goes. Answers through Message,
  // ResultStarted and Finished.
  void Run(const QString& script, bool countRecords);
  // Ends the running statement (and the run); safe at any time.
  void Stop();
  bool Running() const { return running_; }

  const TRunSummary& Summary() const { return summary_; }
  // Rows fetched so far, and how many of them are in memory now.
  qint64 FetchedRows() const { return store_.Rows(); }
  qint64 RowsInMemory() const { return store_.CachedRows(); }
  bool AtEnd() const { return atEnd_; }
  bool Fetching() const { return fetching_; }
  // The value as text, "" for NULL (copying from the grid).
  QString PlainText(int row, int column);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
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

 private:
  struct TWorkerState;

  void Deliver(std::uint64_t generation, TResultBlock block, bool atEnd);
  void StartResult(std::uint64_t generation, std::vector<TFieldInfo> fields);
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
  mutable TResultBlockStore store_;
  std::unique_ptr<TWorkerState> state_;
  std::unique_ptr<TSerialWorker> worker_;  // last: stops before the state its jobs use goes
};

}  // namespace quarrow::ui

Q_DECLARE_METATYPE(quarrow::ui::TRunSummary)
