#include "engine/UOneByOneExecutor.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "app/ULog.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "engine/UDataWriter.h"
#include "platform/TextUtil.h"

namespace quarrow {

namespace {

bool IsIntegerKind(TFieldType k) {
  return k == TFieldType::Smallint || k == TFieldType::Integer || k == TFieldType::Word || k == TFieldType::AutoInc ||
         k == TFieldType::Largeint || k == TFieldType::Shortint || k == TFieldType::Byte || k == TFieldType::LongWord;
}

bool IsDecimalKind(TFieldType k) {
  return k == TFieldType::Float || k == TFieldType::Currency || k == TFieldType::BCD || k == TFieldType::FMTBcd ||
         k == TFieldType::Single || k == TFieldType::Extended;
}

bool IsBinaryKind(TFieldType k) { return k == TFieldType::Bytes || IsBinaryLobKind(k) || k == TFieldType::TypedBinary; }

bool IsNumberNullWord(std::string_view v) { return v.empty() || v == "-" || v == "--" || SameText(v, "N/A"); }

}  // namespace

TOneByOneExecutor::TOneByOneExecutor(TSqlCreator& creator, TUniQuery& query) : creator_(creator), query_(query) {
  helper_ = TDBObjectFactory::CreateDBHelper(NormalizeDBType(query.Connection->ProviderName));
}

void TOneByOneExecutor::Prepare() {
  PrepareStatement();
  BeginTransaction();
}

void TOneByOneExecutor::PrepareStatement() {
  dateLog_.clear();
  stored_ = {};
  CommitInterval = helper_->GetCommitCount();
  TUniConnection& connection = *query_.Connection;
  if (helper_->UseTransaction() && connection.InTransaction()) connection.Rollback();
  query_.SQL = creator_.CreateWriteSql();
  query_.Params.clear();
  kinds_.clear();
  for (size_t i = 0; i < creator_.ParamNames.size(); ++i) {
    query_.Params.push_back({creator_.ParamNames[i], TParamValue::Null()});
    kinds_.push_back(creator_.FieldKind(i));
  }
}

void TOneByOneExecutor::BeginTransaction() {
  pendingRows_ = 0;
  pendingBytes_ = 0;
  if (!helper_->UseTransaction()) return;
  try {
    query_.Connection->StartTransaction();
  } catch (const std::exception& error) {
    throw std::runtime_error(query_.SQL + "\r\n" + error.what());
  }
}

bool TOneByOneExecutor::BindsBytes(size_t column) const { return column < kinds_.size() && IsBinaryKind(kinds_[column]); }

bool TOneByOneExecutor::BindsWholeNumbers(size_t column) const {
  return column < kinds_.size() && (IsIntegerKind(kinds_[column]) || kinds_[column] == TFieldType::Boolean);
}

void TOneByOneExecutor::SetValues(const std::vector<TParamValue>& values) {
  for (size_t i = 0; i < values.size() && i < query_.Params.size(); ++i) AssignParamValue(query_.Params[i].value, values[i]);
}

void TOneByOneExecutor::Finish() {
  dateLog_.clear();
  if (helper_->UseTransaction() && query_.Connection->InTransaction()) CommitPending(false);
}

void TOneByOneExecutor::Commit() {
  if (helper_->UseTransaction() && query_.Connection->InTransaction()) CommitPending(true);
}

void TOneByOneExecutor::CommitPending(bool startNext) {
  TUniConnection& connection = *query_.Connection;
  try {
    connection.Commit();
  } catch (const std::exception& error) {
    // A commit that got no answer may have been carried out or not.
    if (pendingRows_ > 0) stored_.UncertainTo = std::max(stored_.UncertainTo, lastPendingRecord_);
    throw EItemAbort("The last " + std::to_string(pendingRows_) +
                     " rows could not be committed; whether the target kept them is unknown: " + error.what());
  }
  if (pendingRows_ > 0) {
    stored_.Rows += static_cast<int64_t>(pendingRows_);
    stored_.LastRecord = lastPendingRecord_;
  }
  pendingRows_ = 0;
  pendingBytes_ = 0;
  if (startNext) connection.StartTransaction();
}

void TOneByOneExecutor::KeepPendingRow() {
  if (pending_.size() <= pendingRows_) pending_.emplace_back();
  std::vector<TParamValue>& row = pending_[pendingRows_++];
  row.resize(query_.Params.size());
  for (size_t i = 0; i < row.size(); ++i) {
    AssignParamValue(row[i], query_.Params[i].value);
    pendingBytes_ += row[i].text.size() + sizeof(TParamValue);
  }
}

bool TOneByOneExecutor::RecoverLostTransaction() {
  TUniConnection& connection = *query_.Connection;
  if (!helper_->UseTransaction() || !connection.InTransaction()) return false;
  bool survived;
  try {
    survived = connection.TransactionSurvived();
  } catch (const std::exception& error) {
    // The server rolls back the open transaction of a connection it loses: its rows are gone, and
    // no commit is tried for them later.
    const size_t lost = pendingRows_;
    pendingRows_ = 0;
    try {
      connection.Rollback();
    } catch (const std::exception&) {
    }
    throw EItemAbort("The connection to the target failed; the last " + std::to_string(lost) +
                     " rows are not stored: " + error.what());
  }
  if (survived) return false;
  TLog::Global().Error("The target rolled back the open transaction; writing its " + std::to_string(pendingRows_) +
                       " rows again");
  current_.resize(query_.Params.size());
  for (size_t i = 0; i < current_.size(); ++i) std::swap(current_[i], query_.Params[i].value);
  try {
    connection.StartTransaction();
    for (size_t r = 0; r < pendingRows_; ++r) {
      for (size_t i = 0; i < current_.size(); ++i) AssignParamValue(query_.Params[i].value, pending_[r][i]);
      query_.ExecSQL();
    }
  } catch (const std::exception& error) {
    throw EItemAbort("The target rolled back a transaction of " + std::to_string(pendingRows_) +
                     " rows and they could not be written again: " + error.what());
  }
  for (size_t i = 0; i < current_.size(); ++i) std::swap(current_[i], query_.Params[i].value);
  return true;
}

void TOneByOneExecutor::ExecuteRow() {
  try {
    query_.ExecSQL();
  } catch (const std::exception& error) {
    throw std::runtime_error(query_.SQL + "\r\n" + error.what());
  }
}

void TOneByOneExecutor::Write(int rowIndex, int record) {
  try {
    ExecuteRow();
  } catch (const std::exception& error) {
    if (rowIndex <= 20 && !dateLog_.empty()) {
      TLog::Global().Error("In TUniDBWriter.Write, All Date: " + dateLog_);
      dateLog_.clear();
    }
    if (!RecoverLostTransaction()) throw;
    // The row itself may have failed only because its transaction was chosen as a victim: it
    // gets one more try in the new transaction.
    try {
      ExecuteRow();
    } catch (const std::exception&) {
      RecoverLostTransaction();
      throw;
    }
  }
  dateLog_.clear();
  if (!helper_->UseTransaction()) {
    ++stored_.Rows;
    stored_.LastRecord = record;
    return;
  }
  KeepPendingRow();
  lastPendingRecord_ = record;
  if ((rowIndex + 1) % CommitInterval == 0 || pendingBytes_ > PendingBytesLimit) CommitPending(true);
}

void TOneByOneExecutor::SetNull(int column) { Param(column) = TParamValue::Null(); }

void TOneByOneExecutor::BindText(int column, std::string_view text) {
  // The parameter keeps its buffer from row to row.
  TParamValue& p = Param(column);
  p.kind = TParamValue::Kind::Text;
  p.text.assign(text);
}

void TOneByOneExecutor::BindNumber(int column, std::string_view text, bool integer) {
  std::string_view v = TrimView(text);
  if (IsNumberNullWord(v)) {
    SetNull(column);
    return;
  }
  if (size_t open = v.find('('); open != std::string_view::npos) {
    size_t close = v.find(')', open + 1);
    v = v.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  }
  creator_.ParseNumberForDB(static_cast<size_t>(column), v, number_);
  if (integer) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(number_.data(), number_.data() + number_.size(), value);
    if (ec == std::errc() && end == number_.data() + number_.size()) {
      Param(column) = TParamValue::Integer(value);
      return;
    }
  }
  // Exact decimal text: the server converts it to the column's type without a detour through
  // binary floating point.
  BindText(column, number_);
}

void TOneByOneExecutor::BindBytes(int column, std::string_view text) {
  TParamValue& p = Param(column);
  p.kind = TParamValue::Kind::Bytes;
  const size_t i = static_cast<size_t>(column);
  if (i >= HexSourceColumns.size() || !HexSourceColumns[i]) {
    p.text.assign(text);
    return;
  }
  std::string_view hex = TrimView(text);
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  if (hex.size() % 2 != 0) throw std::runtime_error("odd number of hexadecimal digits");
  p.text.resize(hex.size() / 2);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::runtime_error(std::string("not a hexadecimal digit: '") + c + "'");
  };
  for (size_t k = 0; k < p.text.size(); ++k) {
    p.text[k] = static_cast<char>(digit(hex[2 * k]) << 4 | digit(hex[2 * k + 1]));
  }
}

void TOneByOneExecutor::SetValue(int column, std::string_view text) {
  const size_t i = static_cast<size_t>(column);
  const std::string& field = creator_.Struct().FieldNames.at(i);
  try {
    if (text == "null" || text == "(null)" || creator_.IsNullMarker(i, text)) {
      SetNull(column);
      return;
    }
    TFieldType kind = kinds_.at(i);
    if (IsBinaryKind(kind)) {
      BindBytes(column, text);
    } else if (IsIntegerKind(kind)) {
      BindNumber(column, text, true);
    } else if (IsDecimalKind(kind)) {
      BindNumber(column, text, false);
    } else if (kind == TFieldType::Boolean) {
      if (text.empty() || SameText(text, "N/A")) {
        SetNull(column);
      } else {
        Param(column) = TParamValue::Integer(TextToBool(text) ? 1 : 0);
      }
    } else if (creator_.IsDateColumn(i)) {
      std::string_view v = TrimView(text);
      if (dateLog_.size() < 4096) dateLog_ += field + "=>\"" + std::string(v) + "\"    ";
      if (TSqlCreator::IsNullDate(v)) {
        SetNull(column);
      } else {
        BindText(column, creator_.FormatDate(field, v));
      }
    } else {
      // Whole, however long: the column stores it or the row fails; nothing is cut.
      BindText(column, text);
    }
  } catch (const std::exception& error) {
    throw std::runtime_error("TOneByOneExecutor.SetValue " + field + "\r\n" + error.what());
  }
}

}  // namespace quarrow
