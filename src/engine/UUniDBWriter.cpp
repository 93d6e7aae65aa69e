#include "engine/UUniDBWriter.h"

#include <stdexcept>

#include "platform/TextUtil.h"

namespace quarrow {

void TUniDBWriter::Execute(const std::string& sql) {
  TUniQuery query(Connection);
  query.SQL = sql;
  query.ExecSQL();
}

void TUniDBWriter::BeforeWork() {
  RowIndex = 0;
  TargetBlocked = false;
  if (Connection == nullptr) throw std::runtime_error(ClassName() + " has no connection");
  if (FieldNames().empty()) throw std::runtime_error("FieldNames is not init.");
  CheckTarget();
  if (TargetBlocked) return;
  if (LowerCase(TableStruct().LoadType) == "replace") {
    try {
      Execute(sqlCreator_->TruncateSql());
    } catch (const std::exception&) {
      // A table that cannot be truncated (referenced by a foreign key, say) is emptied row by row.
      std::string del = sqlCreator_->DeleteSql();
      try {
        Execute(del);
      } catch (const std::exception& error) {
        throw std::runtime_error(del + "\r\n" + error.what());
      }
    }
  }
  BeforeRows();
  query_ = std::make_unique<TUniQuery>(Connection);
  executor_ = std::make_unique<TOneByOneExecutor>(*sqlCreator_, *query_);
  executor_->HexSourceColumns = hexSourceColumns_;
  executor_->Prepare();
}

void TUniDBWriter::Write() {
  executor_->Write(RowIndex);
  ++RowIndex;
}

void TUniDBWriter::AfterWork() {
  if (executor_) executor_->Finish();
  executor_.reset();
  query_.reset();
  AfterRows();
}

}  // namespace quarrow
