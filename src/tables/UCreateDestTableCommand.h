#pragma once
// Creates destination tables unattended: from a source table's structure (indexes kept for after
// the data load) or from a list of column types (query sources).
#include <memory>
#include <string>

#include "db/UTableInfo.h"
#include "tables/UTableCreator.h"

namespace quarrow {

class TDBObjectFactory;
class TSqlExecutor;

class TCreateDestTableCommand : public TObject {
 public:
  // For the side of `factory` (the target); the creator is the factory kind's.
  explicit TCreateDestTableCommand(TDBObjectFactory& factory);
  ~TCreateDestTableCommand() override;

  TTableCreator& TableCreator() { return *tableCreator_; }

  // Returns the name under which the table was created.
  std::string CreateFromSourceTable(const std::string& sourceKind, const std::string& sourceSchema,
                                    const std::string& sourceTable, const std::string& destSchema,
                                    const std::string& destTable, const std::string& destKind);
  std::string CreateFromColumns(const std::string& destSchema, const std::string& destTable,
                                const TNameValueList& columnTypes);
  // The indexes of the table the last CreateFromSourceTable created.
  void CreateIndexes();

 private:
  TSqlExecutor* executor_;  // not owned
  std::unique_ptr<TTableCreator> tableCreator_;
};

// Installs the creation of destination tables for multi-table sessions.
void RegisterTableClasses();

}  // namespace quarrow
