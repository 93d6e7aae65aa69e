#include "session/UCommandDestTableCreation.h"

#include <stdexcept>

#include "db/UDBObjectFactory.h"
#include "db/UFieldTypes.h"
#include "engine/UTableStruct.h"
#include "session/UQuerySourceOptions.h"
#include "session/UTableSourceOptions.h"
#include "tables/UCreateDestTableCommand.h"

namespace quarrow {

namespace {

class TCommandDestTableCreation : public TDestTableCreation {
 public:
  explicit TCommandDestTableCreation(TRunContext& context) : context_(context) {}

  std::string CreateFromSource(TSourceOptions& source, const std::string& destSchema,
                               const std::string& destTable) override {
    TDBObjectFactory* target = context_.Databases.Target;
    TDBObjectFactory* sourceFactory = context_.Databases.Source;
    if (target == nullptr || sourceFactory == nullptr) throw std::runtime_error("No databases to create " + destTable + " from");
    if (!command_) command_ = std::make_unique<TCreateDestTableCommand>(context_);
    const std::string targetKind = target->GetConnection().ProviderName;
    if (auto* table = dynamic_cast<TTableSourceOptions*>(&source)) {
      return command_->CreateFromSourceTable(sourceFactory->GetConnection().ProviderName,
                                             table->SchemaOptions.SourceSchema, table->TableOptions.SourceTable,
                                             destSchema, destTable, targetKind);
    }
    return command_->CreateFromColumns(destSchema, destTable, QuerySourceColumnTypes(*command_, source));
  }

  void RunPendingStatements() override {
    if (command_) command_->CreateIndexes();
  }

 private:
  TRunContext& context_;
  std::unique_ptr<TCreateDestTableCommand> command_;
};

}  // namespace

TNameValueList QuerySourceColumnTypes(TCreateDestTableCommand& command, TSourceOptions& source) {
  // The kinds of the query's result columns.
  source.PrepareConvert();
  TNameValueList kinds;
  const TTableStruct& structure = source.TableStruct();
  for (const auto& name : structure.FieldNames) kinds.Set(name, std::string(FieldTypeName(structure.FieldKind(name))));
  auto* query = dynamic_cast<TQuerySourceOptions*>(&source);
  const std::string readerSql = query != nullptr ? query->ReaderSql() : std::string();
  return command.QueryColumnTypes(kinds, readerSql, structure.FieldNames);
}

std::unique_ptr<TDestTableCreation> NewCommandDestTableCreation(TRunContext& context) {
  return std::make_unique<TCommandDestTableCreation>(context);
}

}  // namespace quarrow
