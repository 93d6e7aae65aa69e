#include "ui/UResultModel.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QBrush>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <exception>
#include <mutex>

#include "db/DatabaseError.h"
#include "db/EStatementCancelled.h"
#include "db/USqlBatchRunner.h"
#include "db/UniConnection.h"
#include "ui/UQueued.h"
#include "ui/USerialWorker.h"

namespace quarrow::ui {

// The connection and the runner live on the worker; the mutex only guards their making and
// dropping against a Stop from the window's thread.
struct TResultModel::TWorkerState {
  TUniConnection settings;
  std::mutex mutex;
  std::unique_ptr<TUniConnection> connection;
  std::unique_ptr<TSqlBatchRunner> runner;

  TSqlBatchRunner& Runner() {
    if (runner && connection->Connected()) return *runner;
    auto fresh = std::make_unique<TUniConnection>();
    fresh->AssignSettings(settings);
    fresh->Open();
    std::lock_guard lock(mutex);
    runner.reset();
    connection = std::move(fresh);
    runner = std::make_unique<TSqlBatchRunner>(*connection);
    return *runner;
  }
  void Cancel() {
    std::lock_guard lock(mutex);
    if (runner) runner->Cancel();
  }
  // A lost connection is made again for the next statement.
  void Drop() {
    std::lock_guard lock(mutex);
    runner.reset();
    connection.reset();
  }
};

namespace {

constexpr int kShownTextLimit = 2000;  // characters of a long text a cell shows
constexpr int kShownBytes = 16;        // leading bytes of a binary value a cell shows

bool IsNumeric(TFieldType type) {
  switch (type) {
    case TFieldType::FMTBcd:
    case TFieldType::Byte:
    case TFieldType::Single:
    case TFieldType::LongWord:
    case TFieldType::Extended:
      return true;
    default:
      return IsNumberKind(type);
  }
}

bool IsBinary(TFieldType type) { return type == TFieldType::Bytes || IsBinaryLobKind(type); }

QString BinaryText(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  QString text = QString("(%1 bytes)").arg(bytes.size());
  if (bytes.empty()) return text;
  text += " 0x";
  const size_t shown = std::min<size_t>(bytes.size(), kShownBytes);
  for (size_t i = 0; i < shown; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    text += QChar(kHex[b >> 4]);
    text += QChar(kHex[b & 15]);
  }
  if (shown < bytes.size()) text += QChar(0x2026);
  return text;
}

}  // namespace

TResultModel::TResultModel(const TUniConnection& settings, QObject* parent)
    : QAbstractTableModel(parent), state_(std::make_unique<TWorkerState>()) {
  qRegisterMetaType<TRunSummary>();
  state_->settings.AssignSettings(settings);
  worker_ = std::make_unique<TSerialWorker>();
}

TResultModel::~TResultModel() {
  // A long statement would hold the worker's join.
  state_->Cancel();
  worker_.reset();
}

void TResultModel::SetBlockRows(int rows) { blockRows_ = std::clamp(rows, 1, 65535); }

void TResultModel::Stop() {
  if (running_ || fetching_) state_->Cancel();
}

void TResultModel::Run(const QString& script, bool countRecords) {
  if (running_ || fetching_) state_->Cancel();
  const std::uint64_t generation = ++generation_;
  beginResetModel();
  fields_.clear();
  rightAligned_.clear();
  binary_.clear();
  store_.Clear();
  endResetModel();
  atEnd_ = true;
  fetching_ = false;
  running_ = true;
  summary_ = {};

  TWorkerState* state = state_.get();
  const int blockRows = blockRows_;
  worker_->Post([this, state, generation, text = script.toStdString(), countRecords, blockRows] {
    QElapsedTimer timer;
    timer.start();
    TRunSummary summary;
    TSqlBatchRunner* runner = nullptr;
    auto passNotices = [&] {
      if (runner == nullptr) return;
      for (const std::string& notice : runner->TakeNotices()) PostMessage(generation, QString::fromStdString(notice), false);
    };
    try {
      runner = &state->Runner();
      runner->Start(text, countRecords);
      TSqlStatementOutcome outcome;
      while (runner->Step(outcome)) {
        passNotices();
        const int64_t total = runner->TotalAffected();
        if (outcome.RowsAffected > 0 && total % 1000 == 0) {
          RunOnObjectThread(this, [this, generation, total] {
            if (generation == generation_) emit Progress(total);
          });
        }
        if (outcome.RowsRead > 0) PostMessage(generation, QString("(%1 row(s))").arg(outcome.RowsRead), false);
        if (!outcome.ReturnsRows) continue;
        summary.HasRows = true;
        StartResult(generation, runner->Fields());
        TResultBlock block;
        const bool more = runner->ReadBlock(blockRows, block);
        Deliver(generation, std::move(block), !more);
      }
      passNotices();
    } catch (const EStatementCancelled&) {
      summary.Stopped = true;
      passNotices();
    } catch (const EDatabaseError& e) {
      summary.Failed = true;
      passNotices();
      PostMessage(generation, QString::fromStdString(e.what()), true);
      if (e.ConnectionLost()) state->Drop();
    } catch (const std::exception& e) {
      summary.Failed = true;
      passNotices();
      PostMessage(generation, QString::fromStdString(e.what()), true);
    }
    if (runner != nullptr) {
      summary.TotalAffected = runner->TotalAffected();
      summary.RecordCount = runner->RecordCount();
    }
    summary.Seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    // Rows that did not come leave no result to scroll through.
    if (summary.Stopped || summary.Failed) summary.HasRows = false;
    Finish(generation, summary);
  });
}

void TResultModel::PostMessage(std::uint64_t generation, const QString& text, bool isError) {
  RunOnObjectThread(this, [this, generation, text, isError] {
    if (generation == generation_) emit Message(text, isError);
  });
}

void TResultModel::StartResult(std::uint64_t generation, std::vector<TFieldInfo> fields) {
  RunOnObjectThread(this, [this, generation, fields = std::move(fields)]() mutable {
    if (generation != generation_) return;
    beginResetModel();
    fields_ = std::move(fields);
    rightAligned_.clear();
    binary_.clear();
    for (const TFieldInfo& f : fields_) {
      rightAligned_.push_back(IsNumeric(f.type));
      binary_.push_back(IsBinary(f.type));
    }
    store_.Clear();
    atEnd_ = false;
    fetching_ = true;  // the first block follows
    firstBlockPending_ = true;
    endResetModel();
  });
}

void TResultModel::Deliver(std::uint64_t generation, TResultBlock block, bool atEnd) {
  RunOnObjectThread(this, [this, generation, block = std::move(block), atEnd]() mutable {
    if (generation != generation_) return;
    fetching_ = false;
    atEnd_ = atEnd;
    const int rows = block.Rows();
    if (rows > 0) {
      const int first = rowCount();
      beginInsertRows({}, first, first + rows - 1);
      store_.Append(std::move(block));
      endInsertRows();
    }
    if (firstBlockPending_) {
      firstBlockPending_ = false;
      emit ResultStarted();
    }
    emit RowsFetched();
  });
}

void TResultModel::Finish(std::uint64_t generation, TRunSummary summary) {
  RunOnObjectThread(this, [this, generation, summary] {
    if (generation != generation_) return;
    running_ = false;
    summary_ = summary;
    if (!summary.HasRows) {
      fetching_ = false;
      atEnd_ = true;
    }
    emit Finished(summary_);
  });
}

void TResultModel::FetchFailed(std::uint64_t generation, const QString& text, bool stopped) {
  RunOnObjectThread(this, [this, generation, text, stopped] {
    if (generation != generation_) return;
    fetching_ = false;
    atEnd_ = true;
    emit Message(stopped ? QString("Stopped") : text, !stopped);
    emit RowsFetched();
  });
}

bool TResultModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_ && !fetching_;
}

void TResultModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  fetching_ = true;
  TWorkerState* state = state_.get();
  const std::uint64_t generation = generation_;
  const int blockRows = blockRows_;
  worker_->Post([this, state, generation, blockRows] {
    try {
      std::unique_lock lock(state->mutex);
      TSqlBatchRunner* runner = state->runner.get();
      lock.unlock();
      TResultBlock block;
      const bool more = runner != nullptr && runner->ReadBlock(blockRows, block);
      Deliver(generation, std::move(block), !more);
    } catch (const EStatementCancelled&) {
      FetchFailed(generation, {}, true);
    } catch (const std::exception& e) {
      FetchFailed(generation, QString::fromStdString(e.what()), false);
    }
  });
}

int TResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(store_.Rows());
}

int TResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QString TResultModel::PlainText(int row, int column) {
  int inBlock = 0;
  const TResultBlock& block = store_.BlockOf(row, inBlock);
  if (block.IsNull(inBlock, column)) return {};
  const std::string_view text = block.Text(inBlock, column);
  if (binary_[static_cast<size_t>(column)]) return QString::fromLatin1(QByteArray(text.data(), static_cast<qsizetype>(text.size())).toHex().toUpper());
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto column = static_cast<size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      int inBlock = 0;
      const TResultBlock& block = store_.BlockOf(index.row(), inBlock);
      if (block.IsNull(inBlock, index.column())) return QString(kNullText);
      const std::string_view text = block.Text(inBlock, index.column());
      if (binary_[column]) return BinaryText(text);
      QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<size_t>(text.size(), kShownTextLimit * 4)));
      if (shown.size() > kShownTextLimit) shown = shown.left(kShownTextLimit) + QChar(0x2026);
      return shown;
    }
    case Qt::ForegroundRole: {
      int inBlock = 0;
      const TResultBlock& block = store_.BlockOf(index.row(), inBlock);
      if (block.IsNull(inBlock, index.column())) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    }
    case Qt::FontRole: {
      int inBlock = 0;
      const TResultBlock& block = store_.BlockOf(index.row(), inBlock);
      if (!block.IsNull(inBlock, index.column())) return {};
      QFont font;
      font.setItalic(true);
      return font;
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (rightAligned_[column] ? Qt::AlignRight : Qt::AlignLeft));
    default:
      return {};
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  return QString::fromStdString(fields_[static_cast<size_t>(section)].name);
}

}  // namespace quarrow::ui
