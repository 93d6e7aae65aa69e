#include "SettingsExecutor.h"

#include "Session.h"

namespace tds {

void SettingsExecutor::Run(const SetIdentityInsert& statement) {
  const ObjectName& name = statement.table;
  auto table = session_.FindTable(name);
  if (!table) {
    Raise(BatchError(1088, "Cannot find the object \"" + name.display +
                               "\" because it does not exist or you do not have permissions."));
  }
  if (table->identityColumn < 0) {
    Raise(BatchError(8106, "Table '" + name.display + "' does not have the identity property. Cannot perform SET operation."));
  }
  IdentityInsert& identityInsert = session_.state_.identityInsert;
  if (statement.on) {
    if (identityInsert.tableId != 0 && identityInsert.tableId != table->objectId) {
      Raise(BatchError(8107, "IDENTITY_INSERT is already ON for table '" + identityInsert.displayName +
                                 "'. Cannot perform SET operation for table '" + name.display + "'."));
    }
    identityInsert.tableId = table->objectId;
    identityInsert.database = session_.state_.currentDb;
    identityInsert.displayName = session_.FullTableName(*table);
  } else if (identityInsert.tableId == table->objectId) {
    identityInsert.tableId = 0;
    identityInsert.displayName.clear();
  }
  session_.sink_->Done(kDoneMore, 0xC1, 0);
}

void SettingsExecutor::Run(const SetOption& statement) {
  SessionOptions& options = session_.state_.options;
  switch (statement.kind) {
    case SetOption::Kind::FmtOnly: options.fmtOnly = statement.on; break;
    case SetOption::Kind::NoCount: options.noCount = statement.on; break;
    case SetOption::Kind::XactAbort: options.xactAbort = statement.on; break;
    case SetOption::Kind::Accepted: break;
  }
  session_.sink_->Done(kDoneMore, 0xC1, 0);
}

void SettingsExecutor::Run(const UseDatabase& statement) {
  ServerState& server = session_.server_;
  if (!server.DatabaseExists(statement.name)) {
    Raise(BatchError(911, "Database '" + statement.name + "' does not exist. Make sure that the name is entered correctly."));
  }
  std::string& current = session_.state_.currentDb;
  const std::string old = current;
  current = server.CanonicalDatabaseName(statement.name);
  session_.db_ = session_.OpenDatabase(current);
  session_.sink_->DatabaseChanged(current, old);
  session_.sink_->Info(5701, "Changed database context to '" + current + "'.");
  session_.sink_->Done(kDoneMore, 0, 0);
}

void SettingsExecutor::Run(const DbccTestHook& statement) {
  if (statement.kind == DbccTestHook::Kind::BulkLoads) {
    // One row per bulk load announced since the last time: its table and its hints.
    std::vector<OutColumn> columns(2);
    columns[0].name = "table_name";
    columns[0].type = SqlType{TypeId::NVarChar, 256, 0, 0};
    columns[1].name = "hints";
    columns[1].type = SqlType{TypeId::NVarChar, 4000, 0, 0};
    session_.sink_->Columns(columns);
    uint64_t rows = 0;
    for (ServerState::BulkLoadNote& note : session_.server_.TakeBulkLoads()) {
      session_.sink_->Row({Value::MakeText(std::move(note.table)), Value::MakeText(std::move(note.hints))});
      ++rows;
    }
    session_.sink_->Done(kDoneMore | session_.state_.CountBit() | session_.state_.InTransactionBit(), 0, rows);
    return;
  }
  // The Nth data-changing statement from now, on any connection, is made a deadlock victim or
  // loses its connection.
  if (statement.kind == DbccTestHook::Kind::Deadlock) {
    session_.server_.ArmDeadlock(statement.countdown);
  } else {
    session_.server_.ArmDisconnect(statement.countdown);
  }
  session_.sink_->Info(2528, "DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
  session_.sink_->Done(kDoneMore, 0, 0);
}

}  // namespace tds
