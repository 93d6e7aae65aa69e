#pragma once
// What the parser makes of one T-SQL statement: a small structure per kind of statement. Names,
// keywords and lists are read into fields; expressions, queries and nested statements stay spans of
// the batch's tokens, which the expression translator and the batch driver read.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Catalog.h"
#include "SqlError.h"

namespace tds {

// Tokens [begin, end) of the batch.
struct TokenSpan {
  size_t begin = 0;
  size_t end = 0;

  bool Empty() const { return begin >= end; }
};

// A name of one to four parts: [server.][db.][schema.]name.
struct ObjectName {
  std::string db, schema, name;
  std::string display;  // as written, without brackets, joined by "."

  std::string SchemaOrDefault() const { return schema.empty() ? "dbo" : schema; }
  bool IsTemporary() const { return !name.empty() && name[0] == '#'; }
};

// ---- Control of flow

// BEGIN ... END
struct Block {
  TokenSpan body;
};

// IF condition statement [ELSE statement]
struct IfStatement {
  TokenSpan condition;
  std::string conditionText;  // its first token as written, which errors name
  TokenSpan then;
  std::optional<TokenSpan> otherwise;
};

// ---- Transactions, options and context

struct BeginTransaction {};
struct CommitTransaction {};
struct RollbackTransaction {};

struct SetIdentityInsert {
  ObjectName table;
  bool on = false;
};

// SET option ON|OFF|value, for every option but IDENTITY_INSERT. Only options the server knows
// are parsed into one.
struct SetOption {
  enum class Kind { FmtOnly, NoCount, XactAbort, Accepted };
  Kind kind = Kind::Accepted;
  bool on = false;  // the word after the option is ON
};

struct UseDatabase {
  std::string name;
};

// DBCC TDSTEST_DEADLOCK(n) and DBCC TDSTEST_DISCONNECT(n): this server's fault injection.
// DBCC TDSTEST_BULKLOADS: the bulk loads announced since the last one asked, with their hints.
struct DbccTestHook {
  enum class Kind { Deadlock, Disconnect, BulkLoads };
  Kind kind = Kind::Deadlock;
  long countdown = 0;
};

struct Print {
  TokenSpan value;
};

// EXEC procedure [@name =] value, ...
struct ExecProcedure {
  struct Argument {
    std::string name;  // with "@"; empty when passed by position
    TokenSpan value;
  };
  ObjectName procedure;
  std::vector<Argument> arguments;
};

// ---- Definitions

struct CreateDatabase {
  std::string name;
};

struct CreateSchema {
  std::string name;
};

struct CreateTable {
  ObjectName name;
  // Columns and keys as written; `definition.schema` and `.name` are filled by the executor.
  TableDef definition;
  std::vector<bool> nullabilityGiven;  // per column: NULL or NOT NULL was written
  std::vector<std::optional<std::string>> collations;  // per column: the collation COLLATE names
  std::vector<ObjectName> referencedTables;  // per foreign key, as written
};

struct IndexColumn {
  std::string name;
  bool descending = false;
};

struct CreateIndex {
  bool unique = false;
  bool clustered = false;
  std::string name;
  ObjectName table;
  std::vector<IndexColumn> columns;
};

struct DropTable {
  bool ifExists = false;
  std::vector<ObjectName> tables;
};

struct DropIndex {
  std::string index;
  ObjectName table;
};

struct DropDatabase {
  std::string name;
};

// ALTER TABLE name ADD [CONSTRAINT c] PRIMARY KEY | UNIQUE [CLUSTERED | NONCLUSTERED] (columns)
struct AlterTable {
  struct AddKey {
    std::string constraintName;  // empty: the server names it
    bool primaryKey = false;
    bool clustered = false;
    std::vector<std::string> columns;
  };
  ObjectName table;
  std::optional<AddKey> addKey;  // none: a form this server does not support
};

struct TruncateTable {
  ObjectName table;
};

// ---- Data changes

struct Insert {
  enum class Source { Values, Select, DefaultValues };
  struct Value {
    TokenSpan expression;
    bool isDefault = false;  // the word DEFAULT
  };
  ObjectName table;
  std::optional<std::vector<std::string>> columns;  // none: no column list
  Source source = Source::Values;
  std::vector<std::vector<Value>> rows;  // VALUES
  TokenSpan select;                       // SELECT ...
  std::string selectText;                 // the word SELECT as written, which errors name
};

struct Update {
  struct Assignment {
    ObjectName column;
    TokenSpan value;
    bool isDefault = false;  // SET c = DEFAULT
  };
  ObjectName table;
  std::vector<Assignment> assignments;
  std::string firstAssignmentText;  // its first token as written, which errors name
  std::optional<TokenSpan> from;    // the FROM clause's tables, without the keyword
  std::optional<ObjectName> firstFromTable;
  TokenSpan rest;  // FROM ... and WHERE ..., from the first keyword to the end; empty when neither
};

struct Delete {
  ObjectName table;
  TokenSpan where;  // from the WHERE keyword; empty when none
  std::string firstText;  // the word DELETE as written, which errors name
};

// A column of a bulk load's ORDER hint.
struct BulkOrderColumn {
  std::string name;
  bool descending = false;
};

// INSERT BULK table (columns) [WITH (hints)]: the rows follow in a bulk-load message.
struct InsertBulk {
  ObjectName table;
  bool keepIdentity = false;
  bool keepNulls = false;
  bool checkConstraints = false;
  std::vector<BulkOrderColumn> order;  // ORDER(column [ASC | DESC], ...); empty without one
  std::string hints;  // the hints, upper case, one ", " between them: "TABLOCK, ORDER(id ASC)"
};

// ---- Queries

struct Select {
  TokenSpan query;
  std::string secondText;  // the token after SELECT as written, which errors name
};

using Statement = std::variant<Block, IfStatement, BeginTransaction, CommitTransaction, RollbackTransaction,
                               SetIdentityInsert, SetOption, UseDatabase, DbccTestHook, Print, ExecProcedure,
                               CreateDatabase, CreateSchema, CreateTable, CreateIndex, DropTable, DropIndex,
                               DropDatabase, AlterTable, TruncateTable, Insert, Update, Delete, InsertBulk, Select>;

}  // namespace tds
