#pragma once
// CREATE, DROP and ALTER of databases, schemas, tables and indexes, and TRUNCATE TABLE: the
// catalogue's checks and changes, each statement all or nothing.
#include "Statements.h"

namespace tds {

class Session;

class DdlExecutor {
 public:
  explicit DdlExecutor(Session& session) : session_(session) {}

  void Run(const CreateDatabase& statement);
  void Run(const CreateSchema& statement);
  void Run(const CreateTable& statement);
  void Run(const CreateIndex& statement);
  void Run(const DropTable& statement);
  void Run(const DropIndex& statement);
  void Run(const DropDatabase& statement);
  void Run(const AlterTable& statement);
  void Run(const TruncateTable& statement);

 private:
  // The table's definition as written, checked and completed as SQL Server completes it.
  TableDef CheckedDefinition(const CreateTable& statement, bool temporary);
  // Runs `change` of the catalogue as one statement; a duplicate key it meets is error 1505.
  template <class Change>
  void ChangeIndexes(const TableInfo& table, const std::string& indexName, Change change);
  void Done();

  Session& session_;
};

}  // namespace tds
