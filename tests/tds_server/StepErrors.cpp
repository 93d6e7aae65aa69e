// How SQLite's failures reach the client: as the errors SQL Server gives for the same fault.
#include "Convert.h"
#include "Session.h"

namespace tds {

namespace {

std::string ValueText(const Value& v) {
  switch (v.kind) {
    case Value::Null: return "<NULL>";
    case Value::Int: return std::to_string(v.i);
    case Value::Real: return FloatToText(v.d);
    case Value::Blob: {
      std::string hex = "0x";
      char b[3];
      for (char c : v.s) {
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
        hex += b;
      }
      return hex;
    }
    default: return v.s;
  }
}

}  // namespace

bool Session::StepOrRaise(sqlite3_stmt* stmt, const std::string& nearToken, const std::optional<ChangedTable>& changed) {
  stepping_ = true;
  const int rc = sqlite3_step(stmt);
  stepping_ = false;
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  if (rc == SQLITE_INTERRUPT && interrupted_) {
    interrupted_ = false;
    sqlite3_reset(stmt);
    throw AttentionStop{};
  }
  const std::string message = sqlite3_errmsg(db_);
  // Reset at once: the statement's savepoint is rolled back next, which a running statement holds up.
  sqlite3_reset(stmt);
  if (functionError_) Raise(*functionError_);
  if (changed && (rc & 0xFF) == SQLITE_CONSTRAINT) Raise(MapConstraintError(message, *changed));
  if (nearToken.empty()) throw StorageError(message);
  Raise(MapSqliteError(rc, message, nearToken));
}

SqlError Session::MapConstraintError(const std::string& message, const ChangedTable& changed) {
  const TableInfo& table = changed.table;
  const std::vector<Value>* row = changed.row;
  const bool update = changed.change == Change::Update;
  if (changed.change == Change::Delete) {
    return StatementError(547, "The DELETE statement conflicted with the REFERENCE constraint. The conflict occurred "
                               "in database \"" + state_.currentDb + "\", table \"" + table.schema + "." + table.name + "\".");
  }
  std::string objectName = table.schema + "." + table.name;
  if (message.find("UNIQUE constraint failed") != std::string::npos ||
      message.find("PRIMARY KEY") != std::string::npos) {
    // "UNIQUE constraint failed: o123.a, o123.b" names the columns of the violated index.
    std::string list = message.substr(message.find(':') + 1);
    std::vector<std::string> columns;
    size_t pos = 0;
    while (pos < list.size()) {
      size_t comma = list.find(',', pos);
      std::string part = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      size_t dot = part.find('.');
      columns.push_back(part.substr(dot == std::string::npos ? 0 : dot + 1));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    const IndexDef* violated = nullptr;
    for (const auto& ix : table.indexes) {
      if (!ix.unique || ix.columns.size() != columns.size()) continue;
      bool same = true;
      for (size_t k = 0; k < columns.size(); ++k) same = same && sqlite3_stricmp(ix.columns[k].c_str(), columns[k].c_str()) == 0;
      if (same) violated = &ix;
    }
    std::string key;
    if (row != nullptr && violated != nullptr) {
      for (size_t k = 0; k < violated->columns.size(); ++k) {
        int index = table.FindColumn(violated->columns[k]);
        key += (k ? ", " : "") + (index >= 0 ? ValueText((*row)[static_cast<size_t>(index)]) : std::string());
      }
    }
    std::string keyText = row != nullptr ? " The duplicate key value is (" + key + ")." : "";
    if (violated == nullptr || violated->primaryKey || violated->uniqueConstraint) {
      std::string kind = violated == nullptr || violated->primaryKey ? "PRIMARY KEY" : "UNIQUE KEY";
      return StatementError(2627, "Violation of " + kind + " constraint '" + (violated ? violated->name : std::string("PK")) +
                                      "'. Cannot insert duplicate key in object '" + objectName + "'." + keyText, 14);
    }
    return StatementError(2601, "Cannot insert duplicate key row in object '" + objectName + "' with unique index '" +
                                    violated->name + "'." + keyText, 14);
  }
  if (message.find("NOT NULL constraint failed") != std::string::npos) {
    std::string column = message.substr(message.rfind('.') + 1);
    return StatementError(515, "Cannot insert the value NULL into column '" + column + "', table '" + FullTableName(table) +
                                   "'; column does not allow nulls. " + (update ? "UPDATE" : "INSERT") + " fails.");
  }
  if (message.find("FOREIGN KEY constraint failed") != std::string::npos) {
    return StatementError(547, std::string("The ") + (update ? "UPDATE" : "INSERT") +
                                   " statement conflicted with the FOREIGN KEY constraint. The conflict occurred in "
                                   "database \"" + state_.currentDb + "\", table \"" + objectName + "\".");
  }
  return StatementError(50000, "TDS test server: " + message);
}

SqlError Session::MapSqliteError(int rc, const std::string& message, const std::string& nearToken) {
  auto after = [&](const std::string& prefix) {
    size_t pos = message.find(prefix);
    return pos == std::string::npos ? std::string() : message.substr(pos + prefix.size());
  };
  if (message.find("no such column: ") != std::string::npos) {
    std::string column = after("no such column: ");
    size_t dot = column.rfind('.');
    if (dot != std::string::npos) column = column.substr(dot + 1);
    return BatchError(207, "Invalid column name '" + column + "'.");
  }
  if (message.find("ambiguous column name: ") != std::string::npos) {
    return BatchError(209, "Ambiguous column name '" + after("ambiguous column name: ") + "'.");
  }
  if (message.find("no such function: ") != std::string::npos) {
    return BatchError(195, "'" + after("no such function: ") + "' is not a recognized built-in function name.", 15);
  }
  if (message.find("near \"") != std::string::npos) {
    std::string near = after("near \"");
    near = near.substr(0, near.find('"'));
    return SyntaxError(near);
  }
  if ((rc & 0xFF) == SQLITE_CONSTRAINT && message.find("FOREIGN KEY") != std::string::npos) {
    return StatementError(547, "The statement conflicted with a FOREIGN KEY constraint. The conflict occurred in database \"" +
                                   state_.currentDb + "\".");
  }
  return SyntaxError(nearToken);
}

}  // namespace tds
