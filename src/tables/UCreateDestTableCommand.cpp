#include "tables/UCreateDestTableCommand.h"

#include <stdexcept>

#include "base/UItemNotices.h"
#include "base/ULog.h"
#include "base/URttiUtil.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UniConnection.h"
#include "platform/TextUtil.h"
#include "session/UQuerySourceOptions.h"
#include "session/USessionDatabases.h"
#include "session/UTableSourceOptions.h"
#include "tables/UTableInfoMapper.h"

namespace quarrow {

TCreateDestTableCommand::TCreateDestTableCommand(TDBObjectFactory& factory)
    : executor_(&factory.GetSqlExecutor()),
      tableCreator_(TDBObjectFactory::CreateTableCreator(factory.GetConnection().ProviderName)) {
  tableCreator_->SetExecutor(executor_);
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

std::string TCreateDestTableCommand::CreateFromSourceTable(const std::string& sourceKind,
                                                           const std::string& sourceSchema,
                                                           const std::string& sourceTable,
                                                           const std::string& destSchema, const std::string& destTable,
                                                           const std::string& destKind) {
  TTableInfoMapper mapper;
  std::unique_ptr<TTableInfo> info = mapper.Map(sourceKind, sourceSchema, sourceTable, destKind, destSchema, destTable);
  for (const auto& notice : mapper.Notices) ReportItemNotice(notice.Level, notice.Text);
  tableCreator_->SetTableInfo(info.get());
  try {
    tableCreator_->BuildSql();  // the statements of this table, not of the one before
    const std::string sql = tableCreator_->GetSql();
    TLog::Global().Info(sql);
    if (PlanDestTableInstead(sql)) {
      tableCreator_->IndexSqls.clear();
    } else {
      tableCreator_->CreateTableOnly();
      NoteDestTableCreated();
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
    if (!PlanDestTableInstead(tableCreator_->GetSql())) {
      tableCreator_->CreateTable();
      NoteDestTableCreated();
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

namespace {

// The creation multi-table sessions use: tables from the current source item, indexes after
// its rows are loaded.
class TCommandDestTableCreation : public TDestTableCreation {
 public:
  std::string CreateFromSource(TSourceOptions& source, const std::string& destSchema,
                               const std::string& destTable) override {
    TDBObjectFactory* target = TargetDBFactory();
    TDBObjectFactory* sourceFactory = SourceDBFactory();
    if (target == nullptr || sourceFactory == nullptr) throw std::runtime_error("No databases to create " + destTable + " from");
    if (!command_) command_ = std::make_unique<TCreateDestTableCommand>(*target);
    const std::string targetKind = target->GetConnection().ProviderName;
    if (auto* table = dynamic_cast<TTableSourceOptions*>(&source)) {
      return command_->CreateFromSourceTable(sourceFactory->GetConnection().ProviderName,
                                             table->SchemaOptions.SourceSchema, table->TableOptions.SourceTable,
                                             destSchema, destTable, targetKind);
    }
    // A query: the kinds of its result columns.
    source.PrepareConvert();
    TNameValueList kinds;
    const TTableStruct& structure = source.TableStruct();
    for (const auto& name : structure.FieldNames) kinds.Set(name, std::string(FieldTypeName(structure.FieldKind(name))));
    TTableCreateHelper helper;
    helper.MapFieldKinds(kinds, targetKind);
    auto* query = dynamic_cast<TQuerySourceOptions*>(&source);
    if (query != nullptr && DBKindKey(sourceFactory->GetConnection().ProviderName) == "sqlite" &&
        DBKindKey(targetKind) == "mssql") {
      // What the query returns decides where the kinds of its columns do not.
      try {
        TDBDictionary& dictionary = sourceFactory->GetDictionary();
        TColumnProfiles values =
            ProfileSqliteQuery(sourceFactory->GetConnection(), dictionary.Helper(), query->ReaderSql(), structure.FieldNames);
        helper.FitToValues(kinds, values, TargetSqlServerMajorVersion());
      } catch (const std::exception& error) {
        TLog::Global().Info(std::string("TCreateDestTableCommand: the query's values were not measured: ") + error.what());
      }
    }
    return command_->CreateFromColumns(destSchema, destTable, helper.ColumnTypes);
  }

  void RunPendingStatements() override {
    if (command_) command_->CreateIndexes();
  }

 private:
  std::unique_ptr<TCreateDestTableCommand> command_;
};

}  // namespace

void RegisterTableClasses() {
  TRttiUtil::RegisterType<TMsSqlTableCreator>();
  TRttiUtil::RegisterType<TSqliteTableCreator>();
  SetDestTableCreationMaker([] { return std::make_unique<TCommandDestTableCreation>(); });
}

}  // namespace quarrow
