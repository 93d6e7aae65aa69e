// CREATE, DROP and ALTER of databases, schemas, tables and indexes.
#include <cctype>

#include "Collation.h"
#include "Session.h"
#include "Utf.h"

namespace tds {

namespace {

constexpr size_t kMaxTemporaryName = 116;

std::string Hex(int64_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(v) * 2654435761ULL);
  return buffer;
}

bool KeyableType(const SqlType& t) {
  return !(t.IsMax() || t.id == TypeId::Text || t.id == TypeId::NText || t.id == TypeId::Image || t.id == TypeId::Xml);
}

}  // namespace

void Session::ExecCreate(size_t begin, size_t end) {
  size_t i = begin + 1;
  if (toks_[i].Is("TABLE")) return ExecCreateTable(begin, end);
  if (toks_[i].Is("UNIQUE") || toks_[i].Is("CLUSTERED") || toks_[i].Is("NONCLUSTERED") || toks_[i].Is("INDEX")) {
    return ExecCreateIndex(begin, end);
  }
  if (toks_[i].Is("DATABASE")) {
    const Token& name = toks_[i + 1];
    if (name.kind != Token::Name) Raise(SyntaxError(name.text));
    if (!server_.AddDatabase(name.text)) {
      Raise(StatementError(1801, "Database '" + name.text + "' already exists. Choose a different database name."));
    }
    OpenDatabase(name.text);
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  if (toks_[i].Is("SCHEMA")) {
    const Token& name = toks_[i + 1];
    if (name.kind != Token::Name) Raise(SyntaxError(name.text));
    Catalog catalog(db_, false);
    if (catalog.SchemaId(name.text)) {
      Raise(StatementError(2714, "There is already an object named '" + name.text + "' in the database."));
    }
    catalog.CreateSchema(name.text);
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  Raise(BatchError(50000, "CREATE " + toks_[i].text + " is not supported by the TDS test server."));
}

void Session::ExecCreateTable(size_t begin, size_t end) {
  size_t i = begin + 2;
  ObjectName name = ParseObjectName(i);
  bool temporary = name.name[0] == '#';
  if (temporary && Utf16Length(name.name) > kMaxTemporaryName) {
    // tempdb keeps a suffix of its own after the name.
    Raise(BatchError(193, "The object or column name starting with '" + name.name +
                              "' is too long. The maximum length is 116 characters.", 15));
  }
  TableDef def;
  def.schema = temporary ? "dbo" : SchemaOrDefault(name);
  def.name = name.name;
  if (!name.db.empty() && server_.CanonicalDatabaseName(name.db) != state_.currentDb && !temporary) {
    Raise(BatchError(50000, "Creating tables in another database is not supported by the TDS test server."));
  }
  Catalog catalog(db_, temporary);
  if (!catalog.SchemaId(def.schema)) {
    Raise(BatchError(2760, "The specified schema name \"" + def.schema +
                               "\" either does not exist or you do not have permission to use it."));
  }
  if (catalog.ObjectExists(def.schema, def.name)) {
    Raise(BatchError(2714, "There is already an object named '" + def.name + "' in the database."));
  }
  if (!toks_[i].IsPunct("(")) Raise(SyntaxError(toks_[i].text));
  size_t close = SkipToMatchingParen(i);
  if (close + 1 != end) Raise(SyntaxError(toks_[close + 1].text));
  ++i;
  std::vector<bool> nullabilityGiven;
  auto pkName = [&] { return "PK__" + def.name.substr(0, 8) + "__" + Hex(static_cast<int64_t>(std::hash<std::string>{}(def.name))); };
  auto readColumnList = [&](size_t& j, IndexDef& ix) {
    if (!toks_[j].IsPunct("(")) Raise(SyntaxError(toks_[j].text));
    size_t listEnd = SkipToMatchingParen(j);
    for (size_t k = j + 1; k < listEnd; ++k) {
      if (toks_[k].IsPunct(",")) continue;
      if (toks_[k].Is("ASC")) continue;
      if (toks_[k].Is("DESC")) {
        if (!ix.descending.empty()) ix.descending.back() = true;
        continue;
      }
      ix.columns.push_back(toks_[k].text);
      ix.descending.push_back(false);
    }
    j = listEnd + 1;
  };
  auto readConstraint = [&](size_t& j, const std::string* column) {
    std::string constraintName;
    if (toks_[j].Is("CONSTRAINT")) {
      constraintName = toks_[j + 1].text;
      j += 2;
    }
    if (toks_[j].Is("PRIMARY") || toks_[j].Is("UNIQUE")) {
      IndexDef ix;
      ix.primaryKey = toks_[j].Is("PRIMARY");
      ix.uniqueConstraint = !ix.primaryKey;
      ix.unique = true;
      j += ix.primaryKey ? 2 : 1;  // PRIMARY KEY | UNIQUE
      ix.clustered = ix.primaryKey;
      if (toks_[j].Is("CLUSTERED")) {
        ix.clustered = true;
        ++j;
      } else if (toks_[j].Is("NONCLUSTERED")) {
        ix.clustered = false;
        ++j;
      }
      if (column != nullptr) {
        ix.columns.push_back(*column);
        ix.descending.push_back(false);
      } else {
        readColumnList(j, ix);
      }
      if (toks_[j].Is("WITH") && toks_[j + 1].IsPunct("(")) j = SkipToMatchingParen(j + 1) + 1;
      if (toks_[j].Is("ON") && toks_[j + 1].kind == Token::Name) j += 2;
      ix.name = !constraintName.empty() ? constraintName
                                        : (ix.primaryKey ? pkName() : "UQ__" + def.name.substr(0, 8) + "__" + Hex(static_cast<int64_t>(def.indexes.size() + 7)));
      if (ix.primaryKey) {
        for (const auto& other : def.indexes) {
          if (other.primaryKey) Raise(BatchError(8110, "Cannot add multiple PRIMARY KEY constraints to table '" + def.name + "'.", 16));
        }
      }
      def.indexes.push_back(std::move(ix));
      return;
    }
    if (toks_[j].Is("FOREIGN") || toks_[j].Is("REFERENCES")) {
      ForeignKeyDef fk;
      fk.name = constraintName;
      if (toks_[j].Is("FOREIGN")) {
        j += 2;
        IndexDef cols;
        readColumnList(j, cols);
        fk.columns = cols.columns;
      } else if (column != nullptr) {
        fk.columns.push_back(*column);
      }
      if (!toks_[j].Is("REFERENCES")) Raise(SyntaxError(toks_[j].text));
      ++j;
      ObjectName ref = ParseObjectName(j);
      fk.refSchema = SchemaOrDefault(ref);
      fk.refTable = ref.name;
      if (!catalog.FindTable(fk.refSchema, fk.refTable)) {
        Raise(BatchError(1767, "Foreign key '" + fk.name + "' references invalid table '" + ref.display + "'."));
      }
      if (toks_[j].IsPunct("(")) {
        IndexDef cols;
        readColumnList(j, cols);
        fk.refColumns = cols.columns;
      }
      while (toks_[j].Is("ON")) j += 3;  // ON DELETE/UPDATE action
      def.foreignKeys.push_back(std::move(fk));
      return;
    }
    if (toks_[j].Is("CHECK")) {
      j = SkipToMatchingParen(j + 1) + 1;  // accepted, not enforced
      return;
    }
    if (toks_[j].Is("DEFAULT") && column != nullptr) {
      size_t exprStart = j + 1;
      size_t exprEnd = exprStart;
      if (toks_[exprStart].IsPunct("(")) {
        exprEnd = SkipToMatchingParen(exprStart) + 1;
      } else {
        exprEnd = exprStart + 1;
        if (toks_[exprStart].IsPunct("-") || toks_[exprStart].IsPunct("+")) exprEnd = exprStart + 2;
        if (toks_[exprStart].kind == Token::Name && toks_[exprEnd].IsPunct("(")) exprEnd = SkipToMatchingParen(exprEnd) + 1;
      }
      ColumnDef& c = def.columns.back();
      c.defaultExpr.clear();
      for (size_t k = exprStart; k < exprEnd; ++k) {
        const Token& t = toks_[k];
        std::string piece = t.kind == Token::String ? (t.unicode ? "N'" : "'") + [&] {
          std::string s;
          for (char ch : t.text) {
            if (ch == '\'') s += '\'';
            s += ch;
          }
          return s;
        }() + "'"
                            : t.kind == Token::Binary ? "0x" + t.text
                            : t.quoted ? "[" + t.text + "]"
                                       : t.text;
        bool glue = !c.defaultExpr.empty() && (t.IsPunct("(") || t.IsPunct(")") || c.defaultExpr.back() == '(' ||
                                               (c.defaultExpr.back() == '-' && c.defaultExpr.size() == 1));
        c.defaultExpr += (c.defaultExpr.empty() || glue || t.IsPunct(",") ? "" : " ") + piece;
      }
      c.defaultText = NormalizeDefaultText(c.defaultExpr);
      if (c.defaultText.size() > 4 && c.defaultText.substr(0, 2) == "((") {
        // keep as normalized
      } else {
        // lower-case function names as SQL Server stores them
        std::string lowered = c.defaultText;
        for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lowered.find('\'') == std::string::npos) c.defaultText = lowered;
      }
      j = exprEnd;
      return;
    }
    Raise(SyntaxError(toks_[j].text));
  };

  while (i < close) {
    bool tableConstraint = toks_[i].Is("CONSTRAINT") || toks_[i].Is("PRIMARY") || toks_[i].Is("FOREIGN") ||
                           ((toks_[i].Is("UNIQUE") || toks_[i].Is("CHECK")) &&
                            (toks_[i + 1].IsPunct("(") || toks_[i + 1].Is("CLUSTERED") || toks_[i + 1].Is("NONCLUSTERED")));
    if (tableConstraint) {
      readConstraint(i, nullptr);
    } else {
      ColumnDef c;
      if (toks_[i].kind != Token::Name) Raise(SyntaxError(toks_[i].text));
      c.name = toks_[i++].text;
      for (const auto& other : def.columns) {
        if (sqlite3_stricmp(other.name.c_str(), c.name.c_str()) == 0) {
          Raise(BatchError(2705, "Column names in each table must be unique. Column name '" + c.name + "' in table '" +
                                     def.name + "' is specified more than once."));
        }
      }
      size_t typeStart = i;
      std::string decl = TypeTextAt(i, close);
      (void)typeStart;
      c.type = *FromSqliteDeclaration(decl);
      def.columns.push_back(c);
      bool nullGiven = false;
      while (i < close && !toks_[i].IsPunct(",")) {
        ColumnDef& col = def.columns.back();
        if (toks_[i].Is("NOT") && toks_[i + 1].Is("NULL")) {
          col.nullable = false;
          nullGiven = true;
          i += 2;
        } else if (toks_[i].Is("NULL")) {
          col.nullable = true;
          nullGiven = true;
          ++i;
        } else if (toks_[i].Is("IDENTITY")) {
          col.identity = true;
          ++i;
          if (toks_[i].IsPunct("(")) {
            size_t identityClose = SkipToMatchingParen(i);
            std::vector<int64_t> numbers;
            bool negative = false;
            for (size_t k = i + 1; k < identityClose; ++k) {
              if (toks_[k].IsPunct("-")) negative = true;
              if (toks_[k].kind == Token::Number) {
                numbers.push_back((negative ? -1 : 1) * std::stoll(toks_[k].text));
                negative = false;
              }
            }
            if (numbers.size() == 2) {
              col.identitySeed = numbers[0];
              col.identityIncrement = numbers[1];
            }
            i = identityClose + 1;
          }
        } else if (toks_[i].Is("COLLATE")) {
          if (!IsStringType(col.type.id)) {
            Raise(BatchError(447, "Expression type " + TypeName(col.type.id) + " is invalid for COLLATE clause."));
          }
          const std::string& collation = toks_[i + 1].text;
          CollationFor(collation, IsNCharType(col.type.id));  // refuses a collation it does not know
          col.collation = toks_[i + 1].Is("database_default") ? std::string() : collation;
          i += 2;
        } else if (toks_[i].Is("ROWGUIDCOL") || toks_[i].Is("SPARSE")) {
          ++i;
        } else {
          std::string columnName = col.name;
          readConstraint(i, &columnName);
        }
      }
      nullabilityGiven.push_back(nullGiven);
      ColumnDef& col = def.columns.back();
      if (col.identity) {
        if (!(IsIntegerType(col.type.id) || ((col.type.id == TypeId::Decimal || col.type.id == TypeId::Numeric) && col.type.scale == 0))) {
          Raise(BatchError(2749, "Identity column '" + col.name + "' must be of data type int, bigint, smallint, tinyint, "
                                 "or decimal or numeric with a scale of 0, and constrained to be nonnullable."));
        }
        col.nullable = false;
      }
      if (col.type.id == TypeId::Timestamp) col.nullable = false;
    }
    if (i < close && toks_[i].IsPunct(",")) ++i;
  }
  int identities = 0;
  for (const auto& c : def.columns) identities += c.identity ? 1 : 0;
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
        if (c.nullable && nullabilityGiven[static_cast<size_t>(index)]) {
          Raise(BatchError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '" + def.name + "'."));
        }
        c.nullable = false;
      }
    }
  }
  BeginStatement();
  try {
    catalog.CreateTable(def, temporary);
  } catch (...) {
    EndStatement(false);
    throw;
  }
  EndStatement(true);
  tableCache_.clear();
  sink_->Done(kDoneMore, 0, 0);
}

void Session::ExecCreateIndex(size_t begin, size_t end) {
  size_t i = begin + 1;
  IndexDef ix;
  if (toks_[i].Is("UNIQUE")) {
    ix.unique = true;
    ++i;
  }
  if (toks_[i].Is("CLUSTERED")) {
    ix.clustered = true;
    ++i;
  } else if (toks_[i].Is("NONCLUSTERED")) {
    ++i;
  }
  if (!toks_[i].Is("INDEX")) Raise(SyntaxError(toks_[i].text));
  ++i;
  ix.name = toks_[i++].text;
  if (!toks_[i].Is("ON")) Raise(SyntaxError(toks_[i].text));
  ++i;
  ObjectName name = ParseObjectName(i);
  TableInfo table = ResolveTable(name, 1088);
  if (!toks_[i].IsPunct("(")) Raise(SyntaxError(toks_[i].text));
  size_t close = SkipToMatchingParen(i);
  for (size_t k = i + 1; k < close; ++k) {
    if (toks_[k].IsPunct(",") || toks_[k].Is("ASC")) continue;
    if (toks_[k].Is("DESC")) {
      ix.descending.back() = true;
      continue;
    }
    int index = table.FindColumn(toks_[k].text);
    if (index < 0) Raise(BatchError(1911, "Column name '" + toks_[k].text + "' does not exist in the target table or view."));
    const ColumnDef& c = table.columns[static_cast<size_t>(index)];
    if (!KeyableType(c.type)) {
      Raise(BatchError(1919, "Column '" + c.name + "' in table '" + name.display +
                                 "' is of a type that is invalid for use as a key column in an index."));
    }
    ix.columns.push_back(c.name);
    ix.descending.push_back(false);
  }
  (void)end;
  Catalog catalog(db_, table.temporary);
  if (catalog.IndexNameExists(table.objectId, ix.name)) {
    Raise(StatementError(1913, "The operation failed because an index or statistics with name '" + ix.name +
                                   "' already exists on table '" + table.schema + "." + table.name + "'."));
  }
  if (ix.clustered) {
    for (const auto& other : table.indexes) {
      if (other.clustered) {
        Raise(StatementError(1902, "Cannot create more than one clustered index on table '" + name.display +
                                       "'. Drop the existing clustered index '" + other.name + "' before creating another."));
      }
    }
  }
  BeginStatement();
  try {
    catalog.CreateIndex(table, ix);
  } catch (const StorageError& e) {
    EndStatement(false);
    if (std::string(e.what()).find("UNIQUE constraint failed") != std::string::npos) {
      Raise(StatementError(1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the "
                                 "object name '" + table.schema + "." + table.name + "' and the index name '" + ix.name + "'."));
    }
    throw;
  }
  EndStatement(true);
  tableCache_.clear();
  sink_->Done(kDoneMore, 0, 0);
}

void Session::ExecDrop(size_t begin, size_t end) {
  size_t i = begin + 1;
  if (toks_[i].Is("TABLE")) {
    ++i;
    bool ifExists = false;
    if (toks_[i].Is("IF") && toks_[i + 1].Is("EXISTS")) {
      ifExists = true;
      i += 2;
    }
    std::vector<ObjectName> names;
    while (i < end) {
      names.push_back(ParseObjectName(i));
      if (i < end && toks_[i].IsPunct(",")) ++i;
    }
    for (const auto& name : names) {
      auto table = FindTable(name);
      if (!table) {
        if (ifExists) continue;
        Raise(StatementError(3701, "Cannot drop the table '" + name.display +
                                       "', because it does not exist or you do not have permission."));
      }
      Catalog catalog(db_, table->temporary);
      if (catalog.IsReferenced(table->objectId)) {
        Raise(StatementError(3726, "Could not drop object '" + name.display +
                                       "' because it is referenced by a FOREIGN KEY constraint."));
      }
      BeginStatement();
      try {
        catalog.DropTable(*table);
      } catch (...) {
        EndStatement(false);
        throw;
      }
      EndStatement(true);
      if (state_.identityInsert.tableId == table->objectId) state_.identityInsert.tableId = 0;
    }
    tableCache_.clear();
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  if (toks_[i].Is("INDEX")) {
    ++i;
    // DROP INDEX name ON table | DROP INDEX table.name
    ObjectName first = ParseObjectName(i);
    std::string indexName;
    ObjectName tableName;
    if (toks_[i].Is("ON")) {
      ++i;
      indexName = first.name;
      tableName = ParseObjectName(i);
    } else {
      indexName = first.name;
      tableName.name = first.schema;
      tableName.display = first.schema;
    }
    auto table = FindTable(tableName);
    if (!table || !Catalog(db_, table->temporary).IndexNameExists(table->objectId, indexName)) {
      Raise(StatementError(3701, "Cannot drop the index '" + tableName.display + "." + indexName +
                                     "', because it does not exist or you do not have permission."));
    }
    Catalog(db_, table->temporary).DropIndex(*table, indexName);
    tableCache_.clear();
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  if (toks_[i].Is("DATABASE")) {
    const Token& name = toks_[i + 1];
    if (!server_.DatabaseExists(name.text)) {
      Raise(StatementError(3701, "Cannot drop the database '" + name.text +
                                     "', because it does not exist or you do not have permission."));
    }
    std::string key;
    for (char c : server_.CanonicalDatabaseName(name.text)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (sqlite3_stricmp(name.text.c_str(), state_.currentDb.c_str()) == 0) {
      Raise(StatementError(3702, "Cannot drop database \"" + name.text + "\" because it is currently in use."));
    }
    dbs_.erase(key);
    server_.RemoveDatabase(name.text);
    sink_->Done(kDoneMore, 0, 0);
    return;
  }
  Raise(BatchError(50000, "DROP " + toks_[i].text + " is not supported by the TDS test server."));
}

void Session::ExecAlter(size_t begin, size_t end) {
  size_t i = begin + 1;
  if (!toks_[i].Is("TABLE")) Raise(BatchError(50000, "ALTER " + toks_[i].text + " is not supported by the TDS test server."));
  ++i;
  ObjectName name = ParseObjectName(i);
  TableInfo table = ResolveTable(name, 4902);
  if (!(toks_[i].Is("ADD") && (toks_[i + 1].Is("CONSTRAINT") || toks_[i + 1].Is("PRIMARY") || toks_[i + 1].Is("UNIQUE")))) {
    Raise(BatchError(50000, "This ALTER TABLE form is not supported by the TDS test server."));
  }
  i += 1;
  IndexDef ix;
  if (toks_[i].Is("CONSTRAINT")) {
    ix.name = toks_[i + 1].text;
    i += 2;
  }
  ix.primaryKey = toks_[i].Is("PRIMARY");
  ix.uniqueConstraint = !ix.primaryKey;
  ix.unique = true;
  i += ix.primaryKey ? 2 : 1;
  ix.clustered = ix.primaryKey;
  if (toks_[i].Is("CLUSTERED") || toks_[i].Is("NONCLUSTERED")) ix.clustered = toks_[i++].Is("CLUSTERED");
  size_t close = SkipToMatchingParen(i);
  for (size_t k = i + 1; k < close; ++k) {
    if (toks_[k].IsPunct(",") || toks_[k].Is("ASC") || toks_[k].Is("DESC")) continue;
    int index = table.FindColumn(toks_[k].text);
    if (index < 0) Raise(BatchError(1911, "Column name '" + toks_[k].text + "' does not exist in the target table or view."));
    const ColumnDef& c = table.columns[static_cast<size_t>(index)];
    if (ix.primaryKey && c.nullable) {
      Raise(StatementError(8111, "Cannot define PRIMARY KEY constraint on nullable column in table '" + table.name + "'."));
    }
    ix.columns.push_back(c.name);
    ix.descending.push_back(false);
  }
  (void)end;
  if (ix.name.empty()) ix.name = (ix.primaryKey ? "PK__" : "UQ__") + table.name.substr(0, 8) + "__" + Hex(table.objectId);
  if (ix.primaryKey) {
    for (const auto& other : table.indexes) {
      if (other.primaryKey) Raise(StatementError(1779, "Table '" + table.name + "' already has a primary key defined on it."));
    }
  }
  Catalog catalog(db_, table.temporary);
  if (catalog.ObjectExists(table.schema, ix.name)) {
    Raise(StatementError(2714, "There is already an object named '" + ix.name + "' in the database."));
  }
  BeginStatement();
  try {
    catalog.AddConstraintIndex(table, ix);
  } catch (const StorageError& e) {
    EndStatement(false);
    if (std::string(e.what()).find("UNIQUE constraint failed") != std::string::npos) {
      Raise(StatementError(1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the "
                                 "object name '" + table.schema + "." + table.name + "' and the index name '" + ix.name + "'."));
    }
    throw;
  }
  EndStatement(true);
  tableCache_.clear();
  sink_->Done(kDoneMore, 0, 0);
}

}  // namespace tds
