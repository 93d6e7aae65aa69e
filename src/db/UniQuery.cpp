/*
 * Drives provider cursors for TUniQuery and runs scripts for TUniScript; both reach the database
 * only through their connection's Session. A query tracks eof_ and recNo_ itself over the
 * forward-only cursor, and a script hands all but its last statement to the connection's ExecSQL.
 */
#include "db/UniQuery.h"

#include <stdexcept>

#include "db/UniConnection.h"
#include "platform/TextUtil.h"

namespace quarrow {

TUniQuery::~TUniQuery() = default;

void TUniQuery::SetFetchRows(int rows) {
  if (rows < 1 || rows > 65535) throw std::runtime_error("FetchRows must be 1..65535");
  fetchRows_ = rows;
}

// Names match in any case: an existing parameter gets the new value, otherwise one is appended.
void TUniQuery::SetParam(const std::string& name, TParamValue value) {
  for (auto& p : Params) {
    if (SameText(p.name, name)) {
      p.value = std::move(value);
      return;
    }
  }
  Params.push_back({name, std::move(value)});
}

void TUniQuery::Open() {
  Close();
  if (Connection == nullptr) throw std::runtime_error("Connection is not defined");
  ProviderSession& session = Connection->Session();
  if (QueryRecCount) {
    std::string text = Trim(SQL);
    // With QueryRecCount the statement runs twice, once wrapped as a derived table to count and
    // then for its rows; a NULL, missing or non-numeric count leaves recordCount_ at -1.
    auto counter = session.Execute("select count(*) from (" + text + ") a", Params);
    recordCount_ = counter && counter->Next() && !counter->IsNull(0) ? StrToIntDef(counter->Text(0), -1) : -1;
  }
  cursor_ = session.Execute(SQL, Params);
  rowsAffected_ = session.RowsAffected();
  active_ = true;
  recNo_ = 0;
  // recNo_ is still 0 here, so Next reads the first row without counting it, and a first row then
  // sets recNo_ to 1. For two rows: Open gives 1, Next gives 2, the next Next sets Eof and leaves
  // 2.
  eof_ = true;
  if (cursor_) Next();
  if (!eof_) recNo_ = 1;
}

void TUniQuery::ExecSQL() {
  Close();
  if (Connection == nullptr) throw std::runtime_error("Connection is not defined");
  auto cursor = Connection->Session().Execute(SQL, Params);
  if (cursor) {
    while (cursor->Next()) {
    }
  }
  rowsAffected_ = Connection->Session().RowsAffected();
}

void TUniQuery::Close() {
  cursor_.reset();
  active_ = false;
  eof_ = true;
  recNo_ = 0;
  recordCount_ = -1;
}

void TUniQuery::Next() {
  if (!cursor_) {
    eof_ = true;
    return;
  }
  // Past the end with a record already read, the cursor is not asked again.
  bool wasEof = eof_ && recNo_ > 0;
  if (wasEof) return;
  eof_ = !cursor_->Next();
  if (!eof_ && recNo_ > 0) ++recNo_;
}

int TUniQuery::RecordCount() const {
  if (QueryRecCount && recordCount_ >= 0) return recordCount_;
  return eof_ ? recNo_ : recNo_;
}

int TUniQuery::FieldCount() const { return cursor_ ? static_cast<int>(cursor_->Fields().size()) : 0; }

const std::vector<TFieldInfo>& TUniQuery::Fields() const {
  static const std::vector<TFieldInfo> kNone;
  return cursor_ ? cursor_->Fields() : kNone;
}

const TFieldInfo& TUniQuery::Field(int index) const { return Fields().at(static_cast<size_t>(index)); }

int TUniQuery::FieldIndex(std::string_view name) const {
  const auto& fields = Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameText(fields[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// On Eof or without a cursor every field reads as NULL, and AsString as empty.
bool TUniQuery::IsNull(int index) const { return eof_ || !cursor_ || cursor_->IsNull(index); }

std::string_view TUniQuery::AsString(int index) const {
  if (eof_ || !cursor_) return {};
  return cursor_->Text(index);
}

std::string TUniQuery::FieldText(std::string_view name) const {
  int index = FieldIndex(name);
  if (index < 0) throw std::runtime_error("Field '" + std::string(name) + "' not found");
  return std::string(AsString(index));
}

void TUniScript::Execute(const std::string& script) {
  if (Connection == nullptr) throw std::runtime_error("Connection is not defined");
  std::vector<std::string> statements = Connection->Session().SplitScript(script);
  for (size_t i = 0; i < statements.size(); ++i) {
    const std::string& statement = statements[i];
    try {
      // When DataSet is set, the last statement always opens in it, rows or not; the statements
      // before it go through ExecSQL.
      bool last = i + 1 == statements.size();
      if (last && DataSet != nullptr) {
        DataSet->Connection = Connection;
        DataSet->SQL = statement;
        DataSet->Open();
      } else {
        Connection->ExecSQL(statement);
      }
    } catch (const std::exception& error) {
      // Statements already run are not undone: the error is reported and rethrown.
      if (OnError) OnError(statement, error.what());
      throw;
    }
  }
}

}  // namespace quarrow
