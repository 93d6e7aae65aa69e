#pragma once
// The SQL Server catalogue of one database, kept in tables of its SQLite file (_tds_*), with the
// sys.* and INFORMATION_SCHEMA.* views over them. User tables are stored as SQLite tables named
// by object id ("o245575913"), so any name, however odd, is only ever data.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SqlType.h"

namespace tds {

struct ColumnDef {
  std::string name;
  SqlType type;
  bool nullable = true;
  bool identity = false;
  int64_t identitySeed = 1;
  int64_t identityIncrement = 1;
  std::string defaultText;  // as the catalogue shows it, "((0))"; empty for none
  std::string defaultExpr;  // T-SQL expression of the default
  std::string collation;    // as declared with COLLATE; empty for the database's
  int columnId = 0;
};

struct IndexDef {
  std::string name;
  bool unique = false;
  bool primaryKey = false;
  bool uniqueConstraint = false;
  bool clustered = false;
  std::vector<std::string> columns;
  std::vector<bool> descending;
  int indexId = 0;
};

struct ForeignKeyDef {
  std::string name;
  std::vector<std::string> columns;
  std::string refSchema, refTable;
  std::vector<std::string> refColumns;
};

struct TableDef {
  std::string schema = "dbo";
  std::string name;
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;  // constraints of the CREATE TABLE (primary key, unique)
  std::vector<ForeignKeyDef> foreignKeys;
};

struct TableInfo {
  int64_t objectId = 0;
  std::string schema;
  std::string name;
  std::string storageName;  // the SQLite table
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
  bool temporary = false;
  int identityColumn = -1;

  int FindColumn(const std::string& columnName) const;
};

class Catalog {
 public:
  // Creates the catalogue tables and views when the file has none yet.
  static void Ensure(sqlite3* db, const std::string& databaseName);
  // The catalogue of the connection's #temporary tables, in SQLite's temp schema.
  static void EnsureTemp(sqlite3* db);

  // `temp` selects the catalogue of #temporary tables.
  Catalog(sqlite3* db, bool temp) : db_(db), prefix_(temp ? "temp." : "main."), temp_(temp) {}

  std::optional<int64_t> SchemaId(const std::string& schema) const;
  void CreateSchema(const std::string& schema);
  std::optional<TableInfo> FindTable(const std::string& schema, const std::string& name) const;
  std::optional<TableInfo> FindTableById(int64_t objectId) const;
  // Any object (table, view, constraint) of that name in the schema.
  bool ObjectExists(const std::string& schema, const std::string& name) const;
  std::optional<int64_t> ObjectId(const std::string& schema, const std::string& name) const;
  bool IndexNameExists(int64_t objectId, const std::string& name) const;

  TableInfo CreateTable(const TableDef& def, bool temporary);
  void DropTable(const TableInfo& table);
  void CreateIndex(const TableInfo& table, IndexDef index);
  void DropIndex(const TableInfo& table, const std::string& indexName);
  void AddConstraintIndex(const TableInfo& table, IndexDef index);
  // Tables whose foreign keys point at `objectId`.
  bool IsReferenced(int64_t objectId) const;

  // Identity bookkeeping: next value to assign, and noting an explicit value.
  int64_t NextIdentity(const TableInfo& table);
  void NoteExplicitIdentity(const TableInfo& table, int64_t value);
  std::optional<int64_t> CurrentIdentity(const TableInfo& table) const;

 private:
  int64_t NewObjectId();
  std::vector<ColumnDef> LoadColumns(int64_t objectId) const;
  std::vector<IndexDef> LoadIndexes(int64_t objectId, const std::vector<ColumnDef>& columns) const;
  std::string T(const char* table) const { return prefix_ + table; }

  sqlite3* db_;
  std::string prefix_;
  bool temp_;
};

// SQL Server's text of a default: "((0))" for numbers, "('x')" for strings, "(getdate())".
std::string NormalizeDefaultText(const std::string& expression);

}  // namespace tds
