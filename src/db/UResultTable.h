#pragma once
// Writing the rows of a query back to their table. Only a plain select of one table (no join,
// union, grouping, DISTINCT or derived table) whose result holds the table's whole primary key
// can be written back: an UPDATE keyed by anything less could change rows the user never saw.
// Values always travel as parameters; names are quoted by the database's dialect helper.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/DataProvider.h"

namespace quarrow {

class TDBDictionary;
class TDBHelper;
class TUniConnection;

// The table named after FROM, as written there (quotes removed).
struct TSelectSource {
  std::string Schema;
  std::string Table;
};

// The table a plain select of one table reads; nullopt for anything else.
std::optional<TSelectSource> SingleTableSource(const std::string& sql);

// Which result columns can be written back, and how.
struct TResultTable {
  std::string Reason;                    // why the rows cannot be written back; empty when they can
  std::string QualifiedName;             // the table as the statement names it, quoted
  std::vector<std::string> TableColumns; // the table's columns
  std::vector<std::string> KeyNames;     // its primary key
  std::vector<std::string> ColumnNames;  // per result column: the table's column, "" when none
  std::vector<int> KeyColumns;           // result columns of the key, in key order

  bool Writable() const { return Reason.empty(); }
  bool ColumnWritable(int column) const;
};

// Before `sql` runs (the dictionary's connection has no result open): the table it reads and that
// table's columns and key, or the reason why its rows cannot be written back.
TResultTable ReadResultTable(TDBDictionary& dictionary, const std::string& sql);
// Once the result's columns are known: matches them with the table's; the key must be among them.
void MatchResultColumns(TResultTable& table, const std::vector<TFieldInfo>& fields);

// One changed value of a row.
struct TCellChange {
  int Column = 0;  // result column
  bool IsNull = false;
  std::string Text;
};

// The statement that writes `changes` into the row whose key has `keyValues` (one per key
// column, as read): "update <table> set <column> = :v0, ... where <key> = :k0 and ...".
std::string RowUpdateSql(const TResultTable& table, const TDBHelper& helper, const std::vector<TCellChange>& changes);
// Runs it; raises the database's error, and raises when no row has that key any more (changed or
// deleted since it was read).
void ApplyRowUpdate(TUniConnection& connection, const TResultTable& table, const TDBHelper& helper,
                    const std::vector<TParamValue>& keyValues, const std::vector<TCellChange>& changes);

}  // namespace quarrow
