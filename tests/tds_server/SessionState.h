#pragma once
// What a client's session remembers between statements: its database, SET options, transaction
// nesting, IDENTITY_INSERT, @@ROWCOUNT and SCOPE_IDENTITY(), prepared statements and an announced
// bulk load. The executors read and change it; it runs nothing itself.
#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "Catalog.h"
#include "SqlType.h"
#include "Value.h"

namespace tds {

// DONE status bits that depend on the session.
inline constexpr uint16_t kDoneInXact = 0x0004;
inline constexpr uint16_t kDoneCount = 0x0010;

struct Param {
  std::string name;  // with "@", as declared; may be empty for positional values
  Value value;
  SqlType type;
  bool output = false;
  bool hasType = false;
};

// A statement prepared by sp_prepare, run by sp_execute.
struct PreparedStatement {
  std::string sql;
  std::vector<Param> declarations;
};

// What an INSERT BULK announced; its rows follow in a bulk-load message.
struct PendingBulkLoad {
  TableInfo table;
  bool keepIdentity = false;
  bool keepNulls = false;
  bool checkConstraints = false;
  // The ORDER hint's columns (indexes into the table's columns), checked row by row: the rows
  // must come in that order. Empty when there is no hint or the table has no clustered index,
  // which makes SQL Server ignore it.
  struct OrderColumn {
    int column = 0;
    bool descending = false;
  };
  std::vector<OrderColumn> order;
};

struct SessionOptions {
  bool fmtOnly = false;
  bool noCount = false;
  bool xactAbort = false;
};

// The one table whose identity values the session may give (SET IDENTITY_INSERT ... ON).
struct IdentityInsert {
  std::string database;
  int64_t tableId = 0;  // 0: none
  std::string displayName;

  bool IsOnFor(const TableInfo& table, const std::string& currentDatabase) const {
    return tableId != 0 && tableId == table.objectId && database == currentDatabase;
  }
};

// The storage's view of the client's transaction: BEGIN TRAN nesting, and the savepoints that make
// each statement all or nothing.
struct TransactionState {
  int tranCount = 0;
  int savepointDepth = 0;
  bool statementTransaction = false;  // the SQLite transaction was begun for one statement

  // After the open transaction was rolled back, however it ended.
  void Forget() {
    tranCount = 0;
    savepointDepth = 0;
    statementTransaction = false;
  }
};

struct SessionState {
  std::string currentDb;
  SessionOptions options;
  TransactionState transaction;
  IdentityInsert identityInsert;
  std::optional<int64_t> scopeIdentity;
  uint64_t rowCount = 0;
  int64_t timestampCounter = 2000;
  std::map<int, PreparedStatement> prepared;  // by handle
  int nextHandle = 1;
  std::optional<PendingBulkLoad> pendingBulkLoad;

  uint16_t InTransactionBit() const { return transaction.tranCount > 0 ? kDoneInXact : 0; }
  // The count bit of a DONE after a statement that changed or read rows.
  uint16_t CountBit() const { return options.noCount ? 0 : kDoneCount; }
};

}  // namespace tds
