#include "engine/UBulkExecutor.h"

#include <cctype>

#include "base/UItemNotices.h"
#include "base/ULog.h"
#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

TBulkExecutor::TBulkExecutor(TSqlCreator& creator, TUniConnection& connection, int batchRows)
    : creator_(creator), connection_(connection), binder_(creator), stage_(creator), direct_(creator, stage_),
      typed_(creator, direct_, stage_), rows_(creator, connection) {
  Batches.BatchRows = batchRows < 1 ? 1 : batchRows;
  // Rows are bound long before any of them can fail on the server: there is no row to log dates for.
  binder_.KeepDateLog = false;
}

TBulkExecutor::~TBulkExecutor() = default;

bool TBulkExecutor::Prepare() {
  pipeline_.reset();
  rows_.OuterTransaction = OuterTransaction;
  rows_.Log = Log;
  stage_.Log = Log;
  typed_.Log = Log;
  rows_.PrepareStatement();
  stage_.Define(binder_, KeepReadOrder);
  stage_.CreateOn(connection_);
  if (!stage_.KeepsValues(connection_)) return false;
  directActive_ = DirectCopy && ChooseDirect();
  const bool setBased = IsSetBased();
  if (directActive_ && setBased) {
    try {
      typed_.Define(KeepReadOrder);
      typed_.CreateOn(connection_);
    } catch (const std::exception& error) {
      // The staging table of texts was made before the typed one: batches still go in bulk.
      SayPath(std::string("no typed staging table (") + error.what() + "); batches go through a staging table");
      directActive_ = false;
    }
  }
  const TBatchTarget& target = !directActive_ ? static_cast<const TBatchTarget&>(stage_)
                               : setBased     ? static_cast<const TBatchTarget&>(typed_)
                                              : direct_;
  pipeline_ = std::make_unique<TBatchPipeline>(target, connection_, rows_, creator_.ParamNames.size(), Batches,
                                               OuterTransaction, RunLog());
  return true;
}

bool TBulkExecutor::IsSetBased() const {
  const std::string load = LowerCase(creator_.Struct().LoadType);
  return load == "update" || load == "upsert";
}

bool TBulkExecutor::ChooseDirect() {
  const std::string load = LowerCase(creator_.Struct().LoadType);
  const bool setBased = IsSetBased();
  if (!setBased && load != "append" && load != "replace") return false;
  const std::string table = creator_.QualifiedTableName();
  std::string why;
  bool direct = false;
  // The probe runs on a connection of its own where the session settings allow one: a value the
  // driver fails to convert in the middle of a bulk-copy row leaves its connection unusable.
  std::unique_ptr<TUniConnection> own;
  TUniConnection* probeOn = &connection_;
  if (Batches.SecondConnectionSetup) {
    try {
      own = std::make_unique<TUniConnection>();
      own->AssignSettings(connection_);
      own->LoginPrompt = false;
      own->Open();
      for (const std::string& sql : *Batches.SecondConnectionSetup) own->ExecSQL(sql);
      probeOn = own.get();
    } catch (const std::exception& error) {
      RunLog().Debug(std::string("TBulkExecutor: the probe goes over the load's connection: ") + error.what());
      own.reset();
    }
  }
  try {
    direct = direct_.Define(connection_, why, !setBased) && direct_.StoresAsRowPath(*probeOn, why);
    if (direct && !setBased) {
      // An empty destination (emptied by Replace, or new) is locked whole for the load, which
      // lets the server log it minimally; rows already there are left to row locks.
      bool empty = load == "replace";
      if (!empty) {
        TUniQuery query(&connection_);
        query.SQL = "select top 1 1 from " + table;
        query.Open();
        empty = query.Eof();
      }
      direct_.SetTableLock(empty);
      direct_.SetKeepIdentity(KeepIdentity);
    }
  } catch (const std::exception& error) {
    why = error.what();
    direct = false;
  }
  if (direct && setBased) {
    SayPath("batches go through a staging table typed like " + table);
  } else if (direct) {
    SayPath("batches go by bulk copy straight into " + table + " (" + direct_.Hints() + ")");
  } else {
    SayPath("batches go through a staging table into " + table + ": " + why);
  }
  return direct;
}

void TBulkExecutor::SayPath(const std::string& text) const {
  RunLog().Info("TBulkExecutor: " + text);
  // The item's log tells the user too: which way a table's rows went decides its speed.
  std::string shown = text;
  if (!shown.empty()) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
  ShowItemNotice(shown);
}

void TBulkExecutor::Write(int /*rowIndex*/, int record) { pipeline_->EndRow(record); }

void TBulkExecutor::Flush() { pipeline_->Flush(); }

void TBulkExecutor::Finish() {
  pipeline_->Finish();
  rows_.Finish();
}

TStoredRows TBulkExecutor::Stored() const { return pipeline_ ? pipeline_->Stored() : rows_.Stored(); }

}  // namespace quarrow
