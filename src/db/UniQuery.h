#pragma once
// A statement and its result on a connection, read forward one record at a time; the rows come
// from the provider in blocks as they are read, never all at once.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/UObject.h"
#include "db/DataProvider.h"

namespace quarrow {

class TUniConnection;

class TUniQuery : public TObject {
 public:
  explicit TUniQuery(TUniConnection* connection = nullptr) : Connection(connection) {}
  ~TUniQuery() override;

  TUniConnection* Connection;
  std::string SQL;
  std::vector<TParam> Params;
  bool UniDirectional = true;
  // Count the result's records with a separate count statement when opening.
  bool QueryRecCount = false;

  // Rows fetched per block, 1 to 65535.
  void SetFetchRows(int rows);
  int FetchRows() const { return fetchRows_; }
  void SetParam(const std::string& name, TParamValue value);

  // Runs SQL and positions on its first record (Eof when there is none).
  void Open();
  // Runs SQL that returns no rows.
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }
  bool Eof() const { return eof_; }
  void Next();
  // 1-based number of the current record; 0 when closed.
  int RecNo() const { return recNo_; }
  // The count statement's answer with QueryRecCount, otherwise the records read so far.
  int RecordCount() const;
  int64_t RowsAffected() const { return rowsAffected_; }

  int FieldCount() const;
  const TFieldInfo& Field(int index) const;
  const std::vector<TFieldInfo>& Fields() const;
  // Index of the named field (any case), -1 when there is none.
  int FieldIndex(std::string_view name) const;
  bool IsNull(int index) const;
  std::string_view AsString(int index) const;
  // Text of the named field; raises "Field '<name>' not found" when missing.
  std::string FieldText(std::string_view name) const;

 private:
  std::unique_ptr<ProviderCursor> cursor_;
  int fetchRows_ = 50;
  bool active_ = false;
  bool eof_ = true;
  int recNo_ = 0;
  int recordCount_ = -1;
  int64_t rowsAffected_ = 0;
};

// Runs a script of several statements in order on one connection; the first failing statement
// stops it. The rows of the script's last statement, when it returns rows, open in `dataSet`.
class TUniScript : public TObject {
 public:
  explicit TUniScript(TUniConnection* connection = nullptr) : Connection(connection) {}
  TUniConnection* Connection;
  TUniQuery* DataSet = nullptr;
  // Called with the failing statement and the error text before the error propagates.
  std::function<void(const std::string& statement, const std::string& message)> OnError;

  void Execute(const std::string& script);
};

}  // namespace quarrow
