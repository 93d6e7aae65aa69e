#pragma once
// The keys of a one-line copy ("quarrow copy table=orders to=dbo.orders mode=upsert key=id"),
// read and checked before anything logs on, so a mistyped key costs no connection.
#include <string>

namespace quarrow {

class TCmdLineParams;

struct TCopyRequest {
  std::string Table;    // table=: one source table
  std::string Tables;   // tables=: "all", a comma list, globs ("sales_*")
  std::string Query;    // query=: a SELECT on the source
  std::string To;       // to=: [schema.]table for one table or a query, a schema for tables=
  std::string LoadType; // "Append", "Replace", "Update", "Upsert" or "Struct Only"
  std::string Key;      // key=: the update key of Update and Upsert
  bool Create = false;  // create=yes: missing destination tables are made from their source
  std::string SaveFile; // save=: the session file that keeps this copy
  bool Run = true;      // run=no: only save

  bool ManyTables() const { return !Tables.empty(); }

  // A missing, contradictory or unknown value raises std::invalid_argument naming the key.
  static TCopyRequest FromParams(const TCmdLineParams& params);
};

// The load type of a mode word (append, replace, update, upsert, struct), letter case ignored;
// empty for any other word.
std::string LoadTypeOfMode(const std::string& mode);

// The session file extension (".uld", ".ulq", ".ula") a copy is saved as.
std::string CopySessionExtension(const TCopyRequest& request);

}  // namespace quarrow
