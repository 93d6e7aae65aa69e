#pragma once
// Runs a user's SQL on one connection the way the SQL window does. A text starting with SELECT or
// PRAGMA is one query; anything else is split into the provider's statements and run in order
// until one fails. The rows of the last statement stay open and are read in blocks on demand;
// rows of earlier statements are read to their end and counted. A statement (a SQL Server batch)
// may return several result sets: what is shown is the last, so ReadBlock moves on to the next one
// when a set ends (StartNextResult). Another thread may Cancel.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DataProvider.h"

namespace quarrow {

class TResultBlock;
class TUniConnection;

struct TSqlStatementOutcome {
  int Index = 0;  // 0-based place in the script
  std::string Statement;
  int64_t RowsAffected = -1;  // rows the statement changed; -1 when it changes none
  bool ReturnsRows = false;   // its rows are open for ReadBlock
  // Rows of each result set read to its end because statements followed (a batch may return
  // several).
  std::vector<int64_t> RowsRead;
};

class TSqlBatchRunner {
 public:
  explicit TSqlBatchRunner(TUniConnection& connection) : connection_(connection) {}
  ~TSqlBatchRunner();
  TSqlBatchRunner(const TSqlBatchRunner&) = delete;
  TSqlBatchRunner& operator=(const TSqlBatchRunner&) = delete;

  // Takes a script and places the run before its first statement. With `countRecords` a single
  // query's records are counted before it runs (not for PRAGMA or PIVOT, and a count the
  // database refuses is left out).
  void Start(const std::string& script, bool countRecords = false);
  const std::vector<std::string>& Statements() const { return statements_; }
  // The line of the script (from 1) on which the statement run last puts the line `statementLine`
  // of its own text: where a database error names a line of the statement (SQL Server a line of
  // its batch), this is the line of the script.
  int ScriptLine(int statementLine) const;
  bool IsQuery() const { return isQuery_; }

  // Runs the next statement; false when none is left (the last result stays open). Raises the statement's error, or
  // EStatementCancelled after Cancel; the statements before it stay executed.
  bool Step(TSqlStatementOutcome& outcome);

  bool HasResult() const { return cursor_ != nullptr; }
  const std::vector<TFieldInfo>& Fields() const;
  // Replaces `block` with up to `maxRows` further rows of the open result; false when the result
  // has ended (the rows read last are in `block`). True with fewer rows when the result set ended
  // and the statement's next one is ready: StartNextResult then moves to it.
  bool ReadBlock(int maxRows, TResultBlock& block);
  // Moves to the next result set when ReadBlock found one; `endedRows` tells the rows of the one
  // that ended. False when the open result set has not ended.
  bool StartNextResult(int64_t& endedRows);
  void CloseResult() { cursor_.reset(); }

  // The counted records of a query; -1 when not counted.
  int64_t RecordCount() const { return recordCount_; }
  // Rows changed by the statements run so far.
  int64_t TotalAffected() const { return totalAffected_; }
  // The server's informational messages (PRINT and the like) since the last call.
  std::vector<std::string> TakeNotices();

  // Any thread: ends the statement running now and every later one of this run.
  void Cancel();

 private:
  void ThrowIfStopped() const;

  TUniConnection& connection_;
  std::vector<std::string> statements_;
  std::vector<int> firstLines_;  // per statement: the script's line its text starts on
  size_t next_ = 0;
  bool isQuery_ = false;
  bool countRecords_ = false;
  int64_t recordCount_ = -1;
  int64_t totalAffected_ = 0;
  std::unique_ptr<ProviderCursor> cursor_;
  int64_t resultRows_ = 0;     // rows read of the open result set
  bool nextResultReady_ = false;
  std::atomic<bool> stop_{false};
};

// Whether `script`, trimmed and in any case, starts with "select" or "pragma": one query.
bool IsSingleQuery(const std::string& script);

}  // namespace quarrow
