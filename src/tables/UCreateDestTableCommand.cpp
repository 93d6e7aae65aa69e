#include "tables/UCreateDestTableCommand.h"

#include <stdexcept>

#include "base/UItemNotices.h"
#include "base/ULog.h"
#include "base/URttiUtil.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "engine/URunContext.h"
#include "platform/TextUtil.h"
#include "tables/UColumnProfile.h"
#include "tables/UFieldTypeMap.h"
#include "tables/UTableInfoMapper.h"

namespace quarrow {

namespace {

TDBObjectFactory& TargetOf(const TRunContext& context) {
  if (context.Databases.Target == nullptr) throw std::runtime_error("No target database to create tables in");
  return *context.Databases.Target;
}

}  // namespace

TCreateDestTableCommand::TCreateDestTableCommand(TRunContext& context)
    : context_(context),
      target_(TargetOf(context)),
      executor_(&target_.GetSqlExecutor()),
      tableCreator_(NewTableCreator(target_.GetConnection().ProviderName)) {
  tableCreator_->SetExecutor(executor_);
  tableCreator_->UseDefaultFieldType(context.Settings.DefaultFieldType);
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

std::unique_ptr<TTableInfo> TCreateDestTableCommand::MapSourceTable(const std::string& sourceKind,
                                                                    const std::string& sourceSchema,
                                                                    const std::string& sourceTable,
                                                                    const std::string& destSchema,
                                                                    const std::string& destTable,
                                                                    const std::string& destKind) {
  TTableInfoMapper mapper;
  mapper.Log = &context_.Log();
  mapper.TypeMap.Target = &target_;
  TDBObjectFactory* source = context_.Databases.Source;
  std::unique_ptr<TTableInfo> info = mapper.Map(sourceKind, sourceSchema, sourceTable, destKind, destSchema, destTable,
                                                source != nullptr ? &source->GetDictionary() : nullptr);
  for (const auto& notice : mapper.Notices) ReportItemNotice(notice.Level, notice.Text);
  return info;
}

std::string TCreateDestTableCommand::CreateFromSourceTable(const std::string& sourceKind,
                                                           const std::string& sourceSchema,
                                                           const std::string& sourceTable,
                                                           const std::string& destSchema, const std::string& destTable,
                                                           const std::string& destKind) {
  std::unique_ptr<TTableInfo> info = MapSourceTable(sourceKind, sourceSchema, sourceTable, destSchema, destTable, destKind);
  tableCreator_->SetTableInfo(info.get());
  try {
    tableCreator_->BuildSql();  // the statements of this table, not of the one before
    const std::string sql = tableCreator_->GetSql();
    context_.Log().Info(sql);
    if (context_.PlanDestTableInstead(sql)) {
      tableCreator_->IndexSqls.clear();
    } else {
      tableCreator_->CreateTableOnly();
      context_.NoteTableCreated();
    }
  } catch (...) {
    tableCreator_->SetTableInfo(nullptr);
    tableCreator_->IndexSqls.clear();
    throw;
  }
  tableCreator_->SetTableInfo(nullptr);
  return info->TableName;
}

std::string TCreateDestTableCommand::CreateFromColumns(const std::string& destSchema, const std::string& destTable,
                                                       const TNameValueList& columnTypes) {
  TTableInfo info;
  info.SchemaName = destSchema;
  info.TableName = tableCreator_->CleanTableName(destTable);
  for (const auto& [name, type] : columnTypes.Entries()) {
    std::string column = tableCreator_->CleanFieldName(name);
    info.FieldNames.push_back(column);
    info.FieldTypes.Set(column, type);
    info.NotNull.Set(column, "false");
    info.PrimaryKeys.Set(column, "false");
    info.Identities.Set(column, "false");
    info.IndexKinds.Set(column, "no");
  }
  tableCreator_->SetTableInfo(&info);
  try {
    tableCreator_->BuildSql();
    if (!context_.PlanDestTableInstead(tableCreator_->GetSql())) {
      tableCreator_->CreateTable();
      context_.NoteTableCreated();
    }
  } catch (...) {
    tableCreator_->SetTableInfo(nullptr);
    throw;
  }
  tableCreator_->SetTableInfo(nullptr);
  tableCreator_->IndexSqls.clear();
  return info.TableName;
}

void TCreateDestTableCommand::CreateIndexes() {
  if (tableCreator_->IndexSqls.empty()) return;
  try {
    tableCreator_->CreateIndexes();
  } catch (...) {
    tableCreator_->IndexSqls.clear();
    throw;
  }
  tableCreator_->IndexSqls.clear();
}

TNameValueList TCreateDestTableCommand::QueryColumnTypes(const TNameValueList& kinds, const std::string& readerSql,
                                                         const std::vector<std::string>& fieldNames) {
  const std::string targetKind = target_.GetConnection().ProviderName;
  TTableCreateHelper helper;
  helper.Log = &context_.Log();
  helper.KindMap.DefaultFieldType = context_.Settings.DefaultFieldType;
  helper.KindMap.Target = &target_;
  helper.MapFieldKinds(kinds, targetKind);
  TDBObjectFactory* source = context_.Databases.Source;
  if (source != nullptr && !readerSql.empty() && DBKindKey(source->GetConnection().ProviderName) == "sqlite" &&
      DBKindKey(targetKind) == "mssql") {
    // What the query returns decides where the kinds of its columns do not.
    try {
      TColumnProfiles values =
          ProfileSqliteQuery(source->GetConnection(), source->GetDictionary().Helper(), readerSql, fieldNames,
                             &context_.Log());
      helper.FitToValues(kinds, values, TargetSqlServerMajorVersion(&target_));
    } catch (const std::exception& error) {
      context_.Log().Info(std::string("TCreateDestTableCommand: the query's values were not measured: ") + error.what());
    }
  }
  return helper.ColumnTypes;
}

void RegisterTableClasses() {
  TRttiUtil::RegisterType<TMsSqlTableCreator>();
  TRttiUtil::RegisterType<TSqliteTableCreator>();
}

}  // namespace quarrow
