#pragma once
// Creates destination tables unattended: from a source table's structure (indexes kept for after
// the data load) or from a list of column types (query sources).
#include <memory>
#include <string>
#include <vector>

#include "db/UTableInfo.h"
#include "tables/UTableCreator.h"

namespace quarrow {

class TDBObjectFactory;
class TRunContext;
class TSqlExecutor;

class TCreateDestTableCommand : public TObject {
 public:
  // For the target of `context`, reading source tables from its source; the creator is the
  // target kind's. While the context only plans tables, their statements go to the plan.
  explicit TCreateDestTableCommand(TRunContext& context);
  ~TCreateDestTableCommand() override;

  TTableCreator& TableCreator() { return *tableCreator_; }

  // The structure CreateFromSourceTable would create (named destSchema.destTable), for a user to
  // edit before it is created.
  std::unique_ptr<TTableInfo> MapSourceTable(const std::string& sourceKind, const std::string& sourceSchema,
                                             const std::string& sourceTable, const std::string& destSchema,
                                             const std::string& destTable, const std::string& destKind);
  // Returns the name under which the table was created.
  std::string CreateFromSourceTable(const std::string& sourceKind, const std::string& sourceSchema,
                                    const std::string& sourceTable, const std::string& destSchema,
                                    const std::string& destTable, const std::string& destKind);
  std::string CreateFromColumns(const std::string& destSchema, const std::string& destTable,
                                const TNameValueList& columnTypes);
  // The column types of a query's result from the kinds of its columns (`kinds`: column=field
  // kind); a SQLite query into SQL Server also from what `readerSql` returns.
  TNameValueList QueryColumnTypes(const TNameValueList& kinds, const std::string& readerSql,
                                  const std::vector<std::string>& fieldNames);
  // The indexes of the table the last CreateFromSourceTable created.
  void CreateIndexes();

 private:
  TRunContext& context_;
  TDBObjectFactory& target_;
  TSqlExecutor* executor_;  // not owned
  std::unique_ptr<TTableCreator> tableCreator_;
};

// Registers the table creators of the database kinds.
void RegisterTableClasses();

}  // namespace quarrow
