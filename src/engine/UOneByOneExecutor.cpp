#include "engine/UOneByOneExecutor.h"

#include <charconv>
#include <stdexcept>

#include "app/ULog.h"
#include "db/UDBKindNames.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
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
  dateLog_.clear();
  CommitInterval = helper_->GetCommitCount();
  TUniConnection& connection = *query_.Connection;
  if (helper_->UseTransaction() && connection.InTransaction()) connection.Rollback();
  query_.SQL = creator_.CreateWriteSql();
  try {
    query_.Params.clear();
    kinds_.clear();
    for (size_t i = 0; i < creator_.ParamNames.size(); ++i) {
      query_.Params.push_back({creator_.ParamNames[i], TParamValue::Null()});
      kinds_.push_back(creator_.FieldKind(i));
    }
    if (helper_->UseTransaction()) connection.StartTransaction();
  } catch (const std::exception& error) {
    throw std::runtime_error(query_.SQL + "\r\n" + error.what());
  }
}

void TOneByOneExecutor::Finish() {
  TUniConnection& connection = *query_.Connection;
  if (helper_->UseTransaction() && connection.InTransaction()) connection.Commit();
  dateLog_.clear();
}

void TOneByOneExecutor::Write(int rowIndex) {
  try {
    query_.ExecSQL();
  } catch (const std::exception& error) {
    if (rowIndex <= 20 && !dateLog_.empty()) {
      TLog::Global().Error("In TUniDBWriter.Write, All Date: " + dateLog_);
      dateLog_.clear();
    }
    throw std::runtime_error(query_.SQL + "\r\n" + error.what());
  }
  dateLog_.clear();
  if (helper_->UseTransaction() && (rowIndex + 1) % CommitInterval == 0) {
    query_.Connection->Commit();
    query_.Connection->StartTransaction();
  }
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
  std::string number = creator_.ParseNumber(static_cast<size_t>(column), v, "DB");
  if (integer) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && end == number.data() + number.size()) {
      Param(column) = TParamValue::Integer(value);
      return;
    }
  }
  // Exact decimal text: the server converts it to the column's type without a detour through
  // binary floating point.
  BindText(column, number);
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
      TParamValue& p = Param(column);
      p.kind = TParamValue::Kind::Bytes;
      p.text.assign(text);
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
