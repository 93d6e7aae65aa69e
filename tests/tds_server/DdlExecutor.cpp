#include "DdlExecutor.h"

#include <cctype>

#include "Collation.h"
#include "ConstraintName.h"
#include "Session.h"
#include "Utf.h"

namespace tds {

namespace {

constexpr size_t kMaxTemporaryName = 116;

bool KeyableType(const SqlType& t) {
  return !(t.IsMax() || t.id == TypeId::Text || t.id == TypeId::NText || t.id == TypeId::Image || t.id == TypeId::Xml);
}

}  // namespace

void DdlExecutor::Done() {
  session_.tableCache_.clear();
  session_.sink_->Done(kDoneMore, 0, 0);
}

template <class Change>
void DdlExecutor::ChangeIndexes(const TableInfo& table, const std::string& indexName, Change change) {
  try {
    session_.AsOneStatement(false, change);
  } catch (const StorageError& e) {
    if (std::string(e.what()).find("UNIQUE constraint failed") != std::string::npos) {
      Raise(StatementError(1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the "
                                 "object name '" + table.schema + "." + table.name + "' and the index name '" + indexName + "'."));
    }
    throw;
  }
}

void DdlExecutor::Run(const CreateDatabase& statement) {
  if (!session_.server_.AddDatabase(statement.name)) {
    Raise(StatementError(1801, "Database '" + statement.name + "' already exists. Choose a different database name."));
  }
  session_.OpenDatabase(statement.name);
  session_.sink_->Done(kDoneMore, 0, 0);
}

void DdlExecutor::Run(const CreateSchema& statement) {
  Catalog catalog(session_.db_, false);
  if (catalog.SchemaId(statement.name)) {
    Raise(StatementError(2714, "There is already an object named '" + statement.name + "' in the database."));
  }
  catalog.CreateSchema(statement.name);
  session_.sink_->Done(kDoneMore, 0, 0);
}

void DdlExecutor::Run(const CreateTable& statement) {
  const ObjectName& name = statement.name;
  const bool temporary = name.IsTemporary();
  if (temporary && Utf16Length(name.name) > kMaxTemporaryName) {
    // tempdb keeps a suffix of its own after the name.
    Raise(BatchError(193, "The object or column name starting with '" + name.name +
                              "' is too long. The maximum length is 116 characters.", 15));
  }
  const std::string schema = temporary ? "dbo" : name.SchemaOrDefault();
  if (!name.db.empty() && session_.server_.CanonicalDatabaseName(name.db) != session_.state_.currentDb && !temporary) {
    Raise(BatchError(50000, "Creating tables in another database is not supported by the TDS test server."));
  }
  Catalog catalog(session_.db_, temporary);
  if (!catalog.SchemaId(schema)) {
    Raise(BatchError(2760, "The specified schema name \"" + schema +
                               "\" either does not exist or you do not have permission to use it."));
  }
  if (catalog.ObjectExists(schema, name.name)) {
    Raise(BatchError(2714, "There is already an object named '" + name.name + "' in the database."));
  }
  for (size_t k = 0; k < statement.referencedTables.size(); ++k) {
    const ObjectName& ref = statement.referencedTables[k];
    if (!catalog.FindTable(ref.SchemaOrDefault(), ref.name)) {
      Raise(BatchError(1767, "Foreign key '" + statement.definition.foreignKeys[k].name + "' references invalid table '" +
                                 ref.display + "'."));
    }
  }
  const TableDef def = CheckedDefinition(statement, temporary);
  session_.AsOneStatement(false, [&] { catalog.CreateTable(def, temporary); });
  Done();
}

TableDef DdlExecutor::CheckedDefinition(const CreateTable& statement, bool temporary) {
  TableDef def = statement.definition;
  def.schema = temporary ? "dbo" : statement.name.SchemaOrDefault();
  for (size_t k = 0; k < def.columns.size(); ++k) {
    ColumnDef& col = def.columns[k];
    for (size_t other = 0; other < k; ++other) {
      if (sqlite3_stricmp(def.columns[other].name.c_str(), col.name.c_str()) == 0) {
        Raise(BatchError(2705, "Column names in each table must be unique. Column name '" + col.name + "' in table '" +
                                   def.name + "' is specified more than once."));
      }
    }
    if (const std::optional<std::string>& collation = statement.collations[k]) {
      if (!IsStringType(col.type.id)) {
        Raise(BatchError(447, "Expression type " + TypeName(col.type.id) + " is invalid for COLLATE clause."));
      }
      CollationFor(*collation, IsNCharType(col.type.id));  // refuses a collation it does not know
      col.collation = sqlite3_stricmp(collation->c_str(), "database_default") == 0 ? std::string() : *collation;
    }
    if (col.identity) {
      if (!(IsIntegerType(col.type.id) ||
            ((col.type.id == TypeId::Decimal || col.type.id == TypeId::Numeric) && col.type.scale == 0))) {
        Raise(BatchError(2749, "Identity column '" + col.name + "' must be of data type int, bigint, smallint, tinyint, "
                               "or decimal or numeric with a scale of 0, and constrained to be nonnullable."));
      }
      col.nullable = false;
    }
    if (col.type.id == TypeId::Timestamp) col.nullable = false;
  }
  int primaryKeys = 0;
  int identities = 0;
  for (const auto& ix : def.indexes) primaryKeys += ix.primaryKey ? 1 : 0;
  for (const auto& c : def.columns) identities += c.identity ? 1 : 0;
  if (primaryKeys > 1) {
    Raise(BatchError(8110, "Cannot add multiple PRIMARY KEY constraints to table '" + def.name + "'.", 16));
  }
  if (identities > 1) {
    Raise(BatchError(2744, "Multiple identity columns specified for table '" + def.name +
                               "'. Only one identity column per table is allowed."));
  }
  for (const auto& ix : def.indexes) {
    for (const auto& column : ix.columns) {
      int index = -1;
      for (size_t k = 0; k < def.columns.size(); ++k) {
        if (sqlite3_stricmp(def.columns[k].name.c_str(), column.c_str()) == 0) index = static_cast<int>(k);
      }
      if (index < 0) {
        Raise(BatchError(1911, "Column name '" + column + "' does not exist in the target table or view."));
      }
      ColumnDef& c = def.columns[static_cast<size_t>(index)];
      if (!KeyableType(c.type)) {
        Raise(BatchError(1919, "Column '" + c.name + "' in table '" + def.name +
                                   "' is of a type that is invalid for use as a key column in an index."));
      }
      if (ix.primaryKey) {
        if (c.nullable && statement.nullabilityGiven[static_cast<size_t>(index)]) {
          Raise(BatchError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '" + def.name + "'."));
        }
        c.nullable = false;
      }
    }
  }
  return def;
}

void DdlExecutor::Run(const CreateIndex& statement) {
  const TableInfo table = session_.ResolveTable(statement.table, 1088);
  IndexDef ix;
  ix.name = statement.name;
  ix.unique = statement.unique;
  ix.clustered = statement.clustered;
  for (const IndexColumn& column : statement.columns) {
    const int index = table.FindColumn(column.name);
    if (index < 0) Raise(BatchError(1911, "Column name '" + column.name + "' does not exist in the target table or view."));
    const ColumnDef& c = table.columns[static_cast<size_t>(index)];
    if (!KeyableType(c.type)) {
      Raise(BatchError(1919, "Column '" + c.name + "' in table '" + statement.table.display +
                                 "' is of a type that is invalid for use as a key column in an index."));
    }
    ix.columns.push_back(c.name);
    ix.descending.push_back(column.descending);
  }
  Catalog catalog(session_.db_, table.temporary);
  if (catalog.IndexNameExists(table.objectId, ix.name)) {
    Raise(StatementError(1913, "The operation failed because an index or statistics with name '" + ix.name +
                                   "' already exists on table '" + table.schema + "." + table.name + "'."));
  }
  if (ix.clustered) {
    for (const auto& other : table.indexes) {
      if (other.clustered) {
        Raise(StatementError(1902, "Cannot create more than one clustered index on table '" + statement.table.display +
                                       "'. Drop the existing clustered index '" + other.name + "' before creating another."));
      }
    }
  }
  ChangeIndexes(table, ix.name, [&] { catalog.CreateIndex(table, ix); });
  Done();
}

void DdlExecutor::Run(const DropTable& statement) {
  for (const auto& name : statement.tables) {
    auto table = session_.FindTable(name);
    if (!table) {
      if (statement.ifExists) continue;
      Raise(StatementError(3701, "Cannot drop the table '" + name.display +
                                     "', because it does not exist or you do not have permission."));
    }
    Catalog catalog(session_.db_, table->temporary);
    if (catalog.IsReferenced(table->objectId)) {
      Raise(StatementError(3726, "Could not drop object '" + name.display +
                                     "' because it is referenced by a FOREIGN KEY constraint."));
    }
    session_.AsOneStatement(false, [&] { catalog.DropTable(*table); });
    if (session_.state_.identityInsert.tableId == table->objectId) session_.state_.identityInsert.tableId = 0;
  }
  Done();
}

void DdlExecutor::Run(const DropIndex& statement) {
  auto table = session_.FindTable(statement.table);
  if (!table || !Catalog(session_.db_, table->temporary).IndexNameExists(table->objectId, statement.index)) {
    Raise(StatementError(3701, "Cannot drop the index '" + statement.table.display + "." + statement.index +
                                   "', because it does not exist or you do not have permission."));
  }
  Catalog(session_.db_, table->temporary).DropIndex(*table, statement.index);
  Done();
}

void DdlExecutor::Run(const DropDatabase& statement) {
  ServerState& server = session_.server_;
  const std::string& name = statement.name;
  if (!server.DatabaseExists(name)) {
    Raise(StatementError(3701, "Cannot drop the database '" + name +
                                   "', because it does not exist or you do not have permission."));
  }
  std::string key;
  for (char c : server.CanonicalDatabaseName(name)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (sqlite3_stricmp(name.c_str(), session_.state_.currentDb.c_str()) == 0) {
    Raise(StatementError(3702, "Cannot drop database \"" + name + "\" because it is currently in use."));
  }
  session_.dbs_.erase(key);
  server.RemoveDatabase(name);
  session_.sink_->Done(kDoneMore, 0, 0);
}

void DdlExecutor::Run(const AlterTable& statement) {
  const TableInfo table = session_.ResolveTable(statement.table, 4902);
  if (!statement.addKey) Raise(BatchError(50000, "This ALTER TABLE form is not supported by the TDS test server."));
  const AlterTable::AddKey& key = *statement.addKey;
  IndexDef ix;
  ix.name = key.constraintName;
  ix.primaryKey = key.primaryKey;
  ix.uniqueConstraint = !ix.primaryKey;
  ix.unique = true;
  ix.clustered = key.clustered;
  for (const std::string& column : key.columns) {
    const int index = table.FindColumn(column);
    if (index < 0) Raise(BatchError(1911, "Column name '" + column + "' does not exist in the target table or view."));
    const ColumnDef& c = table.columns[static_cast<size_t>(index)];
    if (ix.primaryKey && c.nullable) {
      Raise(StatementError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '" + table.name + "'."));
    }
    ix.columns.push_back(c.name);
    ix.descending.push_back(false);
  }
  if (ix.name.empty()) ix.name = GeneratedConstraintName(ix.primaryKey ? "PK__" : "UQ__", table.name, table.objectId);
  if (ix.primaryKey) {
    for (const auto& other : table.indexes) {
      if (other.primaryKey) Raise(StatementError(1779, "Table '" + table.name + "' already has a primary key defined on it."));
    }
  }
  Catalog catalog(session_.db_, table.temporary);
  if (catalog.ObjectExists(table.schema, ix.name)) {
    Raise(StatementError(2714, "There is already an object named '" + ix.name + "' in the database."));
  }
  ChangeIndexes(table, ix.name, [&] { catalog.AddConstraintIndex(table, ix); });
  Done();
}

void DdlExecutor::Run(const TruncateTable& statement) {
  const TableInfo table = session_.ResolveTable(statement.table, 4701);
  Catalog catalog(session_.db_, table.temporary);
  if (catalog.IsReferenced(table.objectId)) {
    Raise(StatementError(4712, "Cannot truncate table '" + statement.table.display +
                                   "' because it is being referenced by a FOREIGN KEY constraint."));
  }
  session_.AsOneStatement(false, [&] {
    Exec(session_.db_, "DELETE FROM " + session_.StorageRef(table));
    Exec(session_.db_, "UPDATE " + std::string(table.temporary ? "temp." : "main.") +
                           "_tds_objects SET identity_current = NULL WHERE object_id = " + std::to_string(table.objectId));
  });
  session_.sink_->Done(kDoneMore | session_.state_.InTransactionBit(), 0, 0);
}

}  // namespace tds

