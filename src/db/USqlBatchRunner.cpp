#include "db/USqlBatchRunner.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "db/EStatementCancelled.h"
#include "db/UResultBlock.h"
#include "db/UniConnection.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool IsSingleQuery(const std::string& script) {
  const std::string text = Lower(Trim(script));
  return text.starts_with("select") || text.starts_with("pragma");
}

TSqlBatchRunner::~TSqlBatchRunner() = default;

void TSqlBatchRunner::Start(const std::string& script, bool countRecords) {
  cursor_.reset();
  statements_.clear();
  firstLines_.clear();
  next_ = 0;
  recordCount_ = -1;
  totalAffected_ = 0;
  stop_ = false;
  isQuery_ = IsSingleQuery(script);
  if (isQuery_) {
    const std::string lower = Lower(Trim(script));
    countRecords_ = countRecords && !lower.starts_with("pragma") && lower.find(" pivot") == std::string::npos;
    statements_.push_back(Trim(script));
  } else {
    countRecords_ = false;
    for (std::string& statement : connection_.Session().SplitScript(script)) {
      if (!Trim(statement).empty()) statements_.push_back(std::move(statement));
    }
  }
  // Statements are the script's own text, in order.
  size_t from = 0;
  size_t counted = 0;
  int line = 1;
  for (const std::string& statement : statements_) {
    const size_t at = script.find(statement, from);
    if (at == std::string::npos) {
      firstLines_.push_back(line);
      continue;
    }
    for (; counted < at; ++counted) {
      if (script[counted] == '\n') ++line;
    }
    firstLines_.push_back(line);
    from = at + statement.size();
  }
}

int TSqlBatchRunner::ScriptLine(int statementLine) const {
  const size_t current = next_ > 0 ? next_ - 1 : 0;
  const int first = current < firstLines_.size() ? firstLines_[current] : 1;
  return first + std::max(statementLine, 1) - 1;
}

void TSqlBatchRunner::ThrowIfStopped() const {
  if (stop_) throw EStatementCancelled();
}

bool TSqlBatchRunner::Step(TSqlStatementOutcome& outcome) {
  if (next_ >= statements_.size()) return false;
  cursor_.reset();
  ThrowIfStopped();
  ProviderSession& session = connection_.Session();
  outcome = {};
  outcome.Index = static_cast<int>(next_);
  outcome.Statement = statements_[next_++];
  if (countRecords_) {
    // A count the database refuses (an ORDER BY it will not take in a derived table) only
    // leaves the count out.
    try {
      auto counter = session.Execute("select count(*) from (" + outcome.Statement + ") a", {});
      if (counter && counter->Next() && !counter->IsNull(0)) recordCount_ = StrToInt64Def(std::string(counter->Text(0)), -1);
    } catch (const EStatementCancelled&) {
      throw;
    } catch (const std::exception&) {
      recordCount_ = -1;
    }
    ThrowIfStopped();
  }
  cursor_ = session.Execute(outcome.Statement, {});
  resultRows_ = 0;
  nextResultReady_ = false;
  if (cursor_ && next_ < statements_.size()) {
    // Only the script's last result is shown; an earlier one is read through so the connection
    // is free for the next statement.
    do {
      int64_t rows = 0;
      while (cursor_->Next()) {
        ++rows;
        if ((rows & 1023) == 0) ThrowIfStopped();
      }
      outcome.RowsRead.push_back(rows);
    } while (cursor_->NextResult());
    cursor_.reset();
  }
  // Read after the results: statements between a batch's result sets add their counts.
  outcome.RowsAffected = session.StatementRowsAffected();
  if (outcome.RowsAffected > 0) totalAffected_ += outcome.RowsAffected;
  outcome.ReturnsRows = cursor_ != nullptr;
  return true;
}

const std::vector<TFieldInfo>& TSqlBatchRunner::Fields() const {
  static const std::vector<TFieldInfo> kNone;
  return cursor_ ? cursor_->Fields() : kNone;
}

bool TSqlBatchRunner::ReadBlock(int maxRows, TResultBlock& block) {
  block.Reset(static_cast<int>(Fields().size()));
  if (!cursor_ || nextResultReady_) return cursor_ != nullptr;
  try {
    ThrowIfStopped();
    for (int i = 0; i < maxRows; ++i) {
      if (!cursor_->Next()) {
        if (cursor_->NextResult()) {
          nextResultReady_ = true;
          return true;
        }
        cursor_.reset();
        return false;
      }
      block.AddRow(*cursor_);
      ++resultRows_;
    }
  } catch (...) {
    cursor_.reset();
    throw;
  }
  return true;
}

bool TSqlBatchRunner::StartNextResult(int64_t& endedRows) {
  if (!nextResultReady_) return false;
  nextResultReady_ = false;
  endedRows = resultRows_;
  resultRows_ = 0;
  return true;
}

std::vector<std::string> TSqlBatchRunner::TakeNotices() {
  return connection_.Connected() ? connection_.Session().TakeNotices() : std::vector<std::string>{};
}

void TSqlBatchRunner::Cancel() {
  stop_ = true;
  connection_.Cancel();
}

}  // namespace quarrow
