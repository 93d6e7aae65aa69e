#pragma once
// The database reader: runs the source statement on the source connection and delivers its rows
// in blocks, one current record at a time.
#include <memory>
#include <string>
#include <vector>

#include "db/UDBHelper.h"
#include "db/UniQuery.h"
#include "engine/UDBReader.h"

namespace quarrow {

class TLogger;

class TUniDBReader : public TDBReader {
 public:
  TUniDBReader();

  // Where it logs (not owned): its run's logger, the global one when unset.
  TLogger* Log = nullptr;

  void SetFetchRows(int rows) override { query_->SetFetchRows(rows); }
  int GetFetchRows() const override { return query_->FetchRows(); }
  void CalcRecordCount() override;
  void SetConnection(TUniConnection* connection) override;

  void Open() override;
  void Close() override;
  // A table source reads only `rows` records; a query source is opened in full.
  void OpenFirst(int rows) override;
  void GotoIndex(int index) override;
  bool HasNext() const override { return query_->Active() && !query_->Eof(); }
  void Next() override;
  std::string ColumnName(int column) const override { return query_->Field(column).name; }
  std::string_view Value(int column) override { return FieldText(column, false); }
  std::string_view FilteredValue(int column) override { return FieldText(column, true); }
  bool IsNull(int column) const override { return query_->IsNull(column); }

  TUniQuery& Query() { return *query_; }

 private:
  void ReplaceQuery();
  void FillFieldNames();
  void CountByQuery();
  std::string_view FieldText(int column, bool unload);
  std::string_view UnloadBlob(int column);
  void ScriptError(const std::string& statement, const std::string& message);

  std::unique_ptr<TUniQuery> query_;
  TUniScript script_;
  std::unique_ptr<TDBHelper> helper_;
  // One text per column for values that need converting (hexadecimal, file names): reused
  // from record to record, so reading allocates nothing once the buffers have grown.
  std::vector<std::string> texts_;
};

}  // namespace quarrow
