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
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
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
  std::unique_ptr<TDBDictionary> dictionary;

  TSqlBatchRunner& Runner() {
    if (runner && connection->Connected()) return *runner;
    auto fresh = std::make_unique<TUniConnection>();
    fresh->AssignSettings(settings);
    // A user's query may return long N-texts, which SQL Server sends in chunks that may end inside
    // a character: the connection reads them whole (SQLite ignores the option).
    SetOptionValue(fresh->SpecificOptions, "WholeLongTexts", "True");
    fresh->Open();
    std::lock_guard lock(mutex);
    runner.reset();
    dictionary.reset();
    connection = std::move(fresh);
    runner = std::make_unique<TSqlBatchRunner>(*connection);
    return *runner;
  }
  // The structure of the tables the connection sees (after Runner).
  TDBDictionary& Dictionary() {
    if (!dictionary) dictionary = TDBObjectFactory::CreateDictionary(*connection);
    return *dictionary;
  }
  void Cancel() {
    std::lock_guard lock(mutex);
    if (runner) runner->Cancel();
  }
  // A lost connection is made again for the next statement.
  void Drop() {
    std::lock_guard lock(mutex);
    runner.reset();
    dictionary.reset();
    connection.reset();
  }
};

namespace {

constexpr int kShownTextLimit = 2000;  // characters of a long text a cell shows

QString RowsText(int64_t rows) { return QString("(%1 row(s))").arg(rows); }

TResultTable SeveralResults() {
  TResultTable table;
  table.Reason = "Read only: the statement returned several results";
  return table;
}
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

void TResultModel::Run(const QString& script, bool countRecords, int firstLine) {
  if (running_ || fetching_) state_->Cancel();
  const std::uint64_t generation = ++generation_;
  beginResetModel();
  fields_.clear();
  rightAligned_.clear();
  binary_.clear();
  store_.Clear();
  pending_.clear();
  posted_.clear();
  table_ = {};
  hasResult_ = false;
  posting_ = false;
  endResetModel();
  emit EditsChanged();
  atEnd_ = true;
  fetching_ = false;
  running_ = true;
  summary_ = {};

  TWorkerState* state = state_.get();
  const int blockRows = blockRows_;
  worker_->Post([this, state, generation, text = script.toStdString(), countRecords, blockRows, firstLine] {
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
      // Asked before the query runs, while the connection has no result open.
      TResultTable table;
      table.Reason = "Read only: the rows of a script are not written back";
      if (runner->IsQuery()) {
        try {
          table = ReadResultTable(state->Dictionary(), runner->Statements().front());
        } catch (const EStatementCancelled&) {
          throw;
        } catch (const std::exception& e) {
          table = {};
          table.Reason = std::string("Read only: ") + e.what();
        }
      }
      TSqlStatementOutcome outcome;
      while (runner->Step(outcome)) {
        passNotices();
        const int64_t total = runner->TotalAffected();
        if (outcome.RowsAffected > 0 && total % 1000 == 0) {
          RunOnObjectThread(this, [this, generation, total] {
            if (generation == generation_) emit Progress(total);
          });
        }
        for (int64_t rows : outcome.RowsRead) PostMessage(generation, RowsText(rows), false);
        if (!outcome.ReturnsRows) continue;
        summary.HasRows = true;
        // The grid shows the statement's last result set: one that ends within its first block
        // while another follows is passed over before it shows; a longer one shows at once and
        // gives way when the grid reaches its end (fetchMore).
        // The columns are taken before the last block closes the result.
        std::vector<TFieldInfo> fields = runner->Fields();
        TResultBlock block;
        bool more = runner->ReadBlock(blockRows, block);
        int64_t endedRows = 0;
        while (more && runner->StartNextResult(endedRows)) {
          PostMessage(generation, RowsText(endedRows), false);
          table = SeveralResults();
          fields = runner->Fields();
          more = runner->ReadBlock(blockRows, block);
        }
        MatchResultColumns(table, fields);
        StartResult(generation, std::move(fields), table);
        Deliver(generation, std::move(block), !more);
      }
      passNotices();
    } catch (const EStatementCancelled&) {
      summary.Stopped = true;
      passNotices();
    } catch (const EDatabaseError& e) {
      summary.Failed = true;
      passNotices();
      QString message = QString::fromStdString(e.what());
      if (e.Line() > 0 && runner != nullptr) {
        summary.ErrorLine = firstLine - 1 + runner->ScriptLine(e.Line());
        message = QString("Line %1: ").arg(summary.ErrorLine) + message;
      }
      PostMessage(generation, message, true);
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

void TResultModel::StartResult(std::uint64_t generation, std::vector<TFieldInfo> fields, TResultTable table) {
  RunOnObjectThread(this, [this, generation, fields = std::move(fields), table = std::move(table)]() mutable {
    if (generation != generation_) return;
    beginResetModel();
    fields_ = std::move(fields);
    table_ = std::move(table);
    hasResult_ = true;
    pending_.clear();
    posted_.clear();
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
    emit EditsChanged();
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
      bool more = runner != nullptr && runner->ReadBlock(blockRows, block);
      int64_t endedRows = 0;
      if (more && runner->StartNextResult(endedRows)) {
        // The result set shown ended and the statement has another: that one is shown instead.
        Deliver(generation, std::move(block), false);
        PostMessage(generation, RowsText(endedRows), false);
        std::vector<TFieldInfo> fields = runner->Fields();
        StartResult(generation, std::move(fields), SeveralResults());
        TResultBlock first;
        more = runner->ReadBlock(blockRows, first);
        Deliver(generation, std::move(first), !more);
        return;
      }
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

bool TResultModel::StoredNull(int row, int column) const {
  int inBlock = 0;
  return store_.BlockOf(row, inBlock).IsNull(inBlock, column);
}

std::string_view TResultModel::StoredText(int row, int column) const {
  int inBlock = 0;
  return store_.BlockOf(row, inBlock).Text(inBlock, column);
}

const TResultModel::TCellEdit* TResultModel::EditOf(int row, int column) const {
  for (const auto* edits : {&pending_, &posted_}) {
    auto r = edits->find(row);
    if (r == edits->end()) continue;
    auto c = r->second.find(column);
    if (c != r->second.end()) return &c->second;
  }
  return nullptr;
}

bool TResultModel::CellPending(int row, int column) const {
  auto r = pending_.find(row);
  return r != pending_.end() && r->second.count(column) != 0;
}

TFieldType TResultModel::ColumnType(int column) const {
  return column >= 0 && column < columnCount() ? fields_[static_cast<size_t>(column)].type : TFieldType::Unknown;
}

bool TResultModel::IsLongValue(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
  const TFieldType type = ColumnType(column);
  if (binary_[static_cast<size_t>(column)] || IsTextLobKind(type)) return true;
  if (const TCellEdit* edit = EditOf(row, column)) return edit->Text.size() > kShownTextLimit;
  return !StoredNull(row, column) && StoredText(row, column).size() > static_cast<size_t>(kShownTextLimit);
}

QString TResultModel::ReadOnlyReason() const {
  return hasResult_ && !table_.Writable() ? QString::fromStdString(table_.Reason) : QString();
}

QString TResultModel::PlainText(int row, int column) {
  if (const TCellEdit* edit = EditOf(row, column)) return edit->IsNull ? QString() : edit->Text;
  if (StoredNull(row, column)) return {};
  const std::string_view text = StoredText(row, column);
  if (binary_[static_cast<size_t>(column)]) return HexText(text);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto column = static_cast<size_t>(index.column());
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::AlignVCenter | (rightAligned_[column] ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role == Qt::BackgroundRole) {
    if (CellPending(index.row(), index.column())) return QBrush(QColor(255, 243, 176));
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole && role != Qt::FontRole &&
      role != Qt::EditRole) {
    return {};
  }
  const TCellEdit* edit = EditOf(index.row(), index.column());
  if (edit != nullptr ? edit->IsNull : StoredNull(index.row(), index.column())) {
    return role == Qt::EditRole ? QString(kNullText) : NullCellRole(role);
  }
  if (role == Qt::ForegroundRole || role == Qt::FontRole) return {};
  if (edit != nullptr) return edit->Text;
  const std::string_view text = StoredText(index.row(), index.column());
  if (binary_[column]) return BinaryText(text);
  if (role == Qt::EditRole) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<size_t>(text.size(), kShownTextLimit * 4)));
  if (shown.size() > kShownTextLimit) shown = shown.left(kShownTextLimit) + QChar(0x2026);
  return shown;
}

Qt::ItemFlags TResultModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.isValid() && !running_ && !posting_ && !binary_[static_cast<size_t>(index.column())] &&
      table_.ColumnWritable(index.column())) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool TResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  const int row = index.row();
  const int column = index.column();
  TCellEdit edit;
  edit.Text = value.toString();
  // What a NULL shows is what sets one.
  edit.IsNull = edit.Text == kNullText;
  if (edit.IsNull) edit.Text.clear();
  const TCellEdit* shown = EditOf(row, column);
  const bool same = shown != nullptr ? shown->IsNull == edit.IsNull && shown->Text == edit.Text
                                     : StoredNull(row, column) ? edit.IsNull
                                                               : !edit.IsNull && PlainText(row, column) == edit.Text;
  if (same) return true;
  pending_[row][column] = std::move(edit);
  emit dataChanged(index, index);
  emit EditsChanged();
  return true;
}

void TResultModel::CancelUpdates() {
  if (pending_.empty() || posting_) return;
  const int first = pending_.begin()->first;
  const int last = pending_.rbegin()->first;
  pending_.clear();
  emit dataChanged(index(first, 0), index(last, columnCount() - 1));
  emit EditsChanged();
}

void TResultModel::Post() {
  if (pending_.empty() || posting_ || running_ || !table_.Writable()) return;
  struct TRowJob {
    int Row;
    std::vector<TParamValue> Keys;
    std::vector<TCellChange> Changes;
  };
  std::vector<TRowJob> jobs;
  for (const auto& [row, edits] : pending_) {
    TRowJob job{row, {}, {}};
    for (int key : table_.KeyColumns) {
      const TCellEdit* posted = nullptr;
      if (auto r = posted_.find(row); r != posted_.end()) {
        if (auto c = r->second.find(key); c != r->second.end()) posted = &c->second;
      }
      if (posted != nullptr) {
        job.Keys.push_back(posted->IsNull ? TParamValue::Null() : TParamValue::Text(posted->Text.toStdString()));
      } else if (StoredNull(row, key)) {
        job.Keys.push_back(TParamValue::Null());
      } else {
        std::string text(StoredText(row, key));
        job.Keys.push_back(binary_[static_cast<size_t>(key)] ? TParamValue::Bytes(std::move(text))
                                                             : TParamValue::Text(std::move(text)));
      }
    }
    for (const auto& [column, edit] : edits) job.Changes.push_back({column, edit.IsNull, edit.Text.toStdString()});
    jobs.push_back(std::move(job));
  }
  posting_ = true;
  emit EditsChanged();
  TWorkerState* state = state_.get();
  const std::uint64_t generation = generation_;
  const int blockRows = blockRows_;
  const bool readRest = !atEnd_;
  if (readRest) fetching_ = true;
  worker_->Post([this, state, generation, blockRows, readRest, table = table_, jobs = std::move(jobs)] {
    std::vector<int> written;
    std::vector<std::pair<int, QString>> refused;
    try {
      // The rest of the rows first: an UPDATE on this connection would end the result being read.
      if (readRest) {
        bool more = true;
        while (more) {
          TResultBlock block;
          more = state->runner != nullptr && state->runner->ReadBlock(blockRows, block);
          Deliver(generation, std::move(block), !more);
        }
      }
      state->Runner();  // a connection lost since the rows were read is made again
      const TDBHelper& helper = state->Dictionary().Helper();
      for (const TRowJob& job : jobs) {
        try {
          ApplyRowUpdate(*state->connection, table, helper, job.Keys, job.Changes);
          written.push_back(job.Row);
        } catch (const EStatementCancelled&) {
          throw;
        } catch (const EDatabaseError& e) {
          refused.emplace_back(job.Row, QString::fromStdString(e.what()));
          if (e.ConnectionLost()) throw;
        } catch (const std::exception& e) {
          refused.emplace_back(job.Row, QString::fromStdString(e.what()));
        }
      }
    } catch (const EStatementCancelled&) {
      for (const TRowJob& job : jobs) {
        if (std::find(written.begin(), written.end(), job.Row) == written.end() &&
            std::none_of(refused.begin(), refused.end(), [&](const auto& r) { return r.first == job.Row; })) {
          refused.emplace_back(job.Row, "Stopped");
        }
      }
    } catch (const std::exception& e) {
      if (const auto* lost = dynamic_cast<const EDatabaseError*>(&e); lost != nullptr && lost->ConnectionLost()) state->Drop();
      for (const TRowJob& job : jobs) {
        if (std::find(written.begin(), written.end(), job.Row) == written.end() &&
            std::none_of(refused.begin(), refused.end(), [&](const auto& r) { return r.first == job.Row; })) {
          refused.emplace_back(job.Row, QString::fromStdString(e.what()));
        }
      }
    }
    PostEnded(generation, written, refused);
  });
}

void TResultModel::PostEnded(std::uint64_t generation, const std::vector<int>& written,
                             const std::vector<std::pair<int, QString>>& refused) {
  RunOnObjectThread(this, [this, generation, written, refused] {
    if (generation != generation_) return;
    posting_ = false;
    for (int row : written) {
      for (auto& [column, edit] : pending_[row]) posted_[row][column] = edit;
      pending_.erase(row);
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    for (const auto& [row, message] : refused) {
      pending_.erase(row);
      emit Message(message, true);
      emit Message(QString(), true);
      emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    emit EditsChanged();
    emit Posted(static_cast<int>(written.size()), static_cast<int>(refused.size()));
  });
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  return QString::fromStdString(fields_[static_cast<size_t>(section)].name);
}

}  // namespace quarrow::ui
