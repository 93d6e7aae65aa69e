#include "session/UItemRunner.h"

#include <stdexcept>

#include "base/ULog.h"
#include "engine/URunContext.h"
#include "platform/TextUtil.h"
#include "session/UDestSetContainOptions.h"
#include "session/UItemMapItem.h"
#include "session/UNItemMapOptions.h"
#include "session/UQuerySourceOptions.h"
#include "session/USessionDatabases.h"
#include "session/UTableDestOptions.h"
#include "session/UTableSourceOptions.h"

namespace quarrow {

TItemRunner::TItemRunner(const TRunPlanItem& item, TRunContext& context, TItemRunner* previous)
    : item_(item), context_(context) {
  if (previous != nullptr && item_.ContinuesSet()) dest_ = previous->dest_;
  if (!dest_) dest_ = std::make_shared<TTableDestOptions>();
}

TItemRunner::~TItemRunner() = default;

void TItemRunner::MakeSource() {
  const TPlanSource& plan = item_.Source;
  if (plan.Side != TDatabaseSide::Source) throw std::runtime_error("A run reads rows from its source database only");
  if (plan.Kind == TSourceKind::Table) {
    auto table = std::make_unique<TTableSourceOptions>();
    table->SchemaOptions.ListsTables = false;
    table->BindRunContext(&context_);
    table->SchemaOptions.ShowViews = plan.ShowViews;
    table->SetSchema(plan.Schema);
    table->SetItemName(plan.Table);
    table->LegacyFields = plan.LegacyFields;
    table->SourceLogonDescription = plan.LogonDescription;
    source_ = std::move(table);
  } else {
    auto query = std::make_unique<TQuerySourceOptions>();
    query->BindRunContext(&context_);
    query->QueryOptions.Sql = plan.Query;
    source_ = std::move(query);
  }
  source_->SelectedColumns = plan.SelectedColumns;
  source_->SelectedColumnNames = plan.SelectedColumnNames;
  source_->MapColumns = plan.MapColumns;
  source_->SetType = plan.SetType;
}

void TItemRunner::BindDest() {
  // A set's destination is set up by the first of its items that gets this far.
  if (dest_->RunContext() == &context_) return;
  const TPlanDest& plan = item_.Dest;
  // A schema given spares binding the question for the target's default one.
  dest_->SchemaOptions.DestSchema = plan.Schema;
  dest_->BindRunContext(&context_);
  dest_->SchemaOptions.DestSchema = plan.Schema;
  dest_->TableOptions.DestSchema = plan.Schema;
  dest_->TableOptions.DestTable = plan.Table;
  dest_->TableOptions.LoadType = std::string(LoadKindName(plan.LoadType));
  dest_->TableOptions.UpdateKey = plan.UpdateKey;
  dest_->TableOptions.SaveToSqlFile = plan.SaveToSqlFile;
  dest_->TableOptions.SqlToSqlEncoding = plan.SqlEncoding;
  dest_->DestFieldNames = plan.FieldNames;
  dest_->DateFormats = plan.DateFormats;
  dest_->NullValues = plan.NullValues;
  dest_->FlaggedFields = plan.FlaggedFields;
  dest_->TargetLogonDescription = plan.LogonDescription;
}

void TItemRunner::SettleTablesDest() {
  contain_ = std::make_unique<TSchemaContainOptions>();
  // SettleTablesItem reads the schema's tables itself, with the item's schema set.
  contain_->ListsTablesWhenBound = false;
  contain_->SchemaOptions.DestSchema = item_.Dest.Schema;
  contain_->BindRunContext(&context_);
  contain_->SchemaOptions.DestSchema = item_.Dest.Schema;
  contain_->BatchOptions.LoadType = std::string(LoadKindName(item_.Dest.LoadType));
  contain_->BatchOptions.UpdateKey = item_.Dest.UpdateKey;
  const std::string& sourceTable = item_.Source.Table;
  // A table made at run time takes its source's name.
  const std::string destName = SameText(item_.Dest.Table, kToBeCreated) ? sourceTable : item_.Dest.Table;
  TTablesItemSettlement settled = SettleTablesItem(sourceTable, destName, item_.FieldsMap, *source_, *dest_, *contain_,
                                                   creation_, &context_, context_.Log());
  willCreateTable_ = settled.WillCreateTable;
}

void TItemRunner::Configure() {
  if (configured_) return;
  MakeSource();
  BindDest();
  dest_->IsPartOfSet = item_.IsPartOfSet;
  dest_->IsFirstOfSet = item_.IsFirstOfSet;
  dest_->IsLastOfSet = item_.IsLastOfSet;
  switch (item_.Shape) {
    case TItemShape::OneToOne:
      break;
    case TItemShape::NToOne:
      // The set's saved column choice applies to every table; each one's structure is read now.
      source_->Refresh();
      break;
    case TItemShape::NToN:
      if (!source_->MapColumns) source_->ClearSelection();
      source_->Refresh();
      SettleTablesDest();
      break;
  }
  TLogger& log = context_.Log();
  log.Debug(source_->Describe());
  log.Debug(dest_->Describe());
  convertItem_.Plan = &item_;
  convertItem_.SourceOptions = source_.get();
  convertItem_.DestOptions = dest_.get();
  convertItem_.Log = &log;
  if (item_.ContinuesSet() && dest_->HasWriter()) convertItem_.UsePreparedWriter(dest_->DataWriter());
  configured_ = true;
}

std::string TItemRunner::DestName() const {
  std::string name = configured_ ? dest_->ShortName() : Trim(item_.Dest.Table);
  return name.empty() ? item_.Dest.SetDescription : name;
}

void TItemRunner::AfterRows() {
  if (willCreateTable_ && creation_) creation_->RunPendingStatements();
}

bool TItemRunner::OwnsWriter(const TDataWriter* writer) const {
  return writer != nullptr && dest_ && dest_->HasWriter() && &dest_->DataWriter() == writer;
}

}  // namespace quarrow
