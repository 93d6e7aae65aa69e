#include "DmlExecutor.h"

#include <cctype>

#include "Convert.h"
#include "Session.h"

namespace tds {

void DmlExecutor::Changed(uint16_t curCmd, uint64_t rows) {
  session_.state_.rowCount = rows;
  session_.sink_->Done(kDoneMore | session_.state_.CountBit() | session_.state_.InTransactionBit(), curCmd, rows);
}

void DmlExecutor::Run(const Insert& statement) {
  Session& s = session_;
  const ObjectName& name = statement.table;
  const TableInfo table = s.ResolveTable(name);
  std::vector<int> columns;
  if (statement.columns) {
    for (const std::string& column : *statement.columns) {
      const int index = table.FindColumn(column);
      if (index < 0) Raise(BatchError(207, "Invalid column name '" + column + "'."));
      columns.push_back(index);
    }
  }
  const bool identityOn = s.state_.identityInsert.IsOnFor(table, s.state_.currentDb);
  if (!statement.columns) {
    if (identityOn) {
      Raise(StatementError(8101, "An explicit value for the identity column in table '" + name.display +
                                     "' can only be specified when a column list is used and IDENTITY_INSERT is ON."));
    }
    for (size_t c = 0; c < table.columns.size(); ++c) {
      if (static_cast<int>(c) != table.identityColumn && table.columns[c].type.id != TypeId::Timestamp) {
        columns.push_back(static_cast<int>(c));
      }
    }
  }
  bool identityListed = false;
  for (int c : columns) {
    if (c == table.identityColumn) identityListed = true;
    if (table.columns[static_cast<size_t>(c)].type.id == TypeId::Timestamp) {
      Raise(StatementError(273, "Cannot insert an explicit value into a timestamp column. Use INSERT with a column list "
                                "to exclude the timestamp column, or insert a DEFAULT into the timestamp column."));
    }
  }
  if (identityListed && !identityOn) {
    Raise(StatementError(544, "Cannot insert explicit value for identity column in table '" + table.name +
                                  "' when IDENTITY_INSERT is set to OFF."));
  }
  if (identityOn && !identityListed) {
    Raise(StatementError(545, "Explicit value must be specified for identity column in table '" + table.name +
                                  "' either when IDENTITY_INSERT is set to ON or when a replication user is inserting "
                                  "into a NOT FOR REPLICATION identity column."));
  }

  std::vector<std::vector<Value>> rows;
  std::vector<bool> selectConverted;
  Session::RowSource nextSelected;
  std::string inSqlite;  // the translated SELECT, when SQLite can run the whole statement
  switch (statement.source) {
    case Insert::Source::Values:
      for (const auto& written : statement.rows) {
        std::vector<Value> row;
        for (const Insert::Value& value : written) {
          if (value.isDefault) {
            const size_t position = row.size();
            row.push_back(position < columns.size()
                              ? s.DefaultFor(table.columns[static_cast<size_t>(columns[position])], table)
                              : Value::MakeNull());
          } else {
            row.push_back(s.EvaluateScalar(value.expression.begin, value.expression.end));
          }
        }
        if (row.size() > columns.size()) {
          Raise(BatchError(110, "There are fewer columns in the INSERT statement than values specified in the VALUES "
                                "clause. The number of values in the VALUES clause must match the number of columns "
                                "specified in the INSERT statement."));
        }
        if (row.size() < columns.size()) {
          Raise(BatchError(109, "There are more columns in the INSERT statement than values specified in the VALUES "
                                "clause. The number of values in the VALUES clause must match the number of columns "
                                "specified in the INSERT statement."));
        }
        rows.push_back(std::move(row));
      }
      break;
    case Insert::Source::Select: {
      const size_t select = statement.select.begin;
      const size_t end = statement.select.end;
      std::vector<const SqlType*> columnTypes;
      for (int c : columns) columnTypes.push_back(&table.columns[static_cast<size_t>(c)].type);
      selectConverted = s.ItemsConvertedTo(select, end, columnTypes);
      const std::string translated = s.Translate(select, end);
      Stmt stmt = s.PrepareTranslated(translated, statement.selectText);
      s.BindParams(stmt.get());
      const int count = sqlite3_column_count(stmt.get());
      if (count < static_cast<int>(columns.size())) {
        Raise(BatchError(120, "The select list for the INSERT statement contains fewer items than the insert list. The "
                              "number of SELECT values must match the number of INSERT columns."));
      }
      if (count > static_cast<int>(columns.size())) {
        Raise(BatchError(121, "The select list for the INSERT statement contains more items than the insert list. The "
                              "number of SELECT values must match the number of INSERT columns."));
      }
      std::vector<std::vector<Value>> none;
      std::vector<bool> typed;
      std::vector<bool> keepsItsType;
      for (const OutColumn& column : s.DescribeColumns(stmt.get(), none, s.ExpressionItemTypes(stmt.get(), select, end))) {
        const TypeId id = column.type.id;
        typed.push_back(IsTemporal(id) || IsExactNumeric(id) || id == TypeId::UniqueIdentifier);
        keepsItsType.push_back(!typed.back() || (keepsItsType.size() < selectConverted.size() &&
                                                 selectConverted[keepsItsType.size()]));
      }
      nextSelected = [&s, selected = std::shared_ptr<sqlite3_stmt>(stmt.release(), sqlite3_finalize), typed,
                      count](std::vector<Value>& row) {
        if (!s.StepOrRaise(selected.get(), "SELECT")) return false;
        row.resize(static_cast<size_t>(count));
        for (int c = 0; c < count; ++c) {
          Value& v = row[static_cast<size_t>(c)];
          ColumnValueInto(selected.get(), c, v);
          v.typed = typed[static_cast<size_t>(c)];
        }
        return true;
      };
      // A SELECT that reads the target itself is read whole first, so it sees none of the rows
      // it inserts; any other is read as its rows are stored.
      const std::string storage = table.storageName.substr(table.storageName.rfind('.') + 1);
      if (translated.find(SqliteName(storage)) != std::string::npos) {
        std::vector<Value> row;
        while (nextSelected(row)) rows.push_back(std::move(row));
        nextSelected = nullptr;
      } else if (Session::InsertSelectFitsSqlite(table, columns, keepsItsType)) {
        inSqlite = translated;
      }
      break;
    }
    case Insert::Source::DefaultValues:
      columns.clear();
      rows.emplace_back();
      break;
  }

  s.CheckDeadlock();
  if (!inSqlite.empty()) {
    if (std::optional<uint64_t> stored = s.InsertSelectInSqlite(table, columns, inSqlite, selectConverted)) {
      Changed(0xC3, *stored);
      return;
    }
  }
  size_t inserted = rows.size();
  s.AsOneStatement(table.temporary, [&] {
    if (nextSelected) {
      inserted = s.InsertRows(table, columns, nextSelected, false, true, true, selectConverted);
    } else {
      s.InsertRows(table, columns, rows, false, true, true, selectConverted);
    }
  });
  Changed(0xC3, inserted);
}

void DmlExecutor::Run(const Update& statement) {
  Session& s = session_;
  const ObjectName& name = statement.table;
  const TableInfo table = s.ResolveTable(name);
  // Column names in the statement are those of the updated table and of its FROM clause.
  Session::TableScope updated;
  updated.tables.emplace_back(name.name, table);
  if (statement.from) {
    updated.fromBegin = statement.from->begin;
    updated.fromEnd = statement.from->end;
  }
  Session::ScopeGuard scope(s, std::move(updated));
  std::string sets;
  for (const Update::Assignment& assignment : statement.assignments) {
    const int index = table.FindColumn(assignment.column.name);
    if (index < 0) Raise(BatchError(207, "Invalid column name '" + assignment.column.name + "'."));
    const ColumnDef& def = table.columns[static_cast<size_t>(index)];
    if (index == table.identityColumn) Raise(StatementError(8102, "Cannot update identity column '" + def.name + "'."));
    if (def.type.id == TypeId::Timestamp) Raise(StatementError(272, "Cannot update a timestamp column."));
    const TokenSpan& value = assignment.value;
    const size_t slot = s.AddAssignSlot(table, def, s.ConvertsExplicitlyTo(value.begin, value.end, def.type), "UPDATE");
    std::string expr;
    if (assignment.isDefault) {
      const Value v = s.DefaultFor(def, table);
      expr = v.IsNull() ? "NULL" : v.kind == Value::Int ? std::to_string(v.i) : SqliteLiteral(v.s);
    } else {
      expr = s.Translate(value.begin, value.end);
    }
    sets += (sets.empty() ? "" : ", ") + SqliteName(def.name) + " = tds_assign(" + std::to_string(slot) + ", " + expr + ")";
  }
  std::string sql = "UPDATE " + s.StorageRef(table) + " AS " + SqliteName(name.name) + " SET " + sets;
  if (statement.firstFromTable) {
    // UPDATE t SET ... FROM <other tables> WHERE <join>: the target is named in the WHERE clause,
    // not repeated in FROM (a FROM that names the target again is not supported here).
    if (sqlite3_stricmp(statement.firstFromTable->name.c_str(), name.name.c_str()) == 0) {
      Raise(BatchError(50000, "UPDATE ... FROM naming the updated table again is not supported by the TDS test server."));
    }
  }
  if (!statement.rest.Empty()) sql += " " + s.Translate(statement.rest.begin, statement.rest.end);
  Stmt stmt = s.PrepareTranslated(sql, statement.firstAssignmentText);
  s.BindParams(stmt.get());
  s.CheckDeadlock();
  uint64_t changed = 0;
  s.AsOneStatement(table.temporary, [&] {
    s.StepOrRaise(stmt.get(), statement.firstAssignmentText, Session::ChangedTable{table, Session::Change::Update});
    changed = static_cast<uint64_t>(sqlite3_changes64(s.db_));
    stmt.reset();
  });
  Changed(0xC5, changed);
}

void DmlExecutor::Run(const Delete& statement) {
  Session& s = session_;
  const ObjectName& name = statement.table;
  const TableInfo table = s.ResolveTable(name);
  Session::TableScope deleted;
  deleted.tables.emplace_back(name.name, table);
  Session::ScopeGuard scope(s, std::move(deleted));
  std::string sql = "DELETE FROM " + s.StorageRef(table) + " AS " + SqliteName(name.name);
  if (!statement.where.Empty()) sql += " " + s.Translate(statement.where.begin, statement.where.end);
  Stmt stmt = s.PrepareTranslated(sql, statement.firstText);
  s.BindParams(stmt.get());
  s.CheckDeadlock();
  uint64_t changed = 0;
  s.AsOneStatement(table.temporary, [&] {
    s.StepOrRaise(stmt.get(), statement.firstText, Session::ChangedTable{table, Session::Change::Delete});
    changed = static_cast<uint64_t>(sqlite3_changes64(s.db_));
    stmt.reset();
  });
  Changed(0xC4, changed);
}

void DmlExecutor::Run(const InsertBulk& statement) {
  PendingBulkLoad bulk;
  bulk.table = session_.ResolveTable(statement.table);
  bulk.keepIdentity = statement.keepIdentity;
  bulk.keepNulls = statement.keepNulls;
  bulk.checkConstraints = statement.checkConstraints;
  const TableInfo& table = bulk.table;
  session_.server_.NoteBulkLoad({table.schema + "." + table.name, statement.hints});
  bool clustered = false;
  for (const IndexDef& index : table.indexes) clustered = clustered || index.clustered;
  for (const BulkOrderColumn& named : statement.order) {
    const int column = table.FindColumn(named.name);
    if (column < 0) Raise(BatchError(207, "Invalid column name '" + named.name + "'."));
    if (!clustered) continue;
    // SQL Server ignores an ORDER hint that is not the clustered key's order; this server checks
    // any ORDER hint on a table with a clustered index, which refuses more, never less.
    const TypeId type = table.columns[static_cast<size_t>(column)].type.id;
    if (type == TypeId::DateTimeOffset || type == TypeId::UniqueIdentifier || type == TypeId::SqlVariant ||
        type == TypeId::Xml || type == TypeId::Text || type == TypeId::NText || type == TypeId::Image ||
        type == TypeId::Timestamp) {
      Raise(StatementError(50000, "ORDER hints on " + TypeName(type) +
                                      " columns are not supported by the TDS test server."));
    }
    bulk.order.push_back({column, named.descending});
  }
  session_.state_.pendingBulkLoad = std::move(bulk);
  session_.sink_->Done(kDoneMore, 0, 0);
}

}  // namespace tds
