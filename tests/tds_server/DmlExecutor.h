#pragma once
// INSERT, UPDATE, DELETE and INSERT BULK, with SQL Server's checks and error texts. The rows
// themselves are stored by the session (Rows.cpp), which bulk-load messages use too.
#include "Statements.h"

namespace tds {

class Session;

class DmlExecutor {
 public:
  explicit DmlExecutor(Session& session) : session_(session) {}

  void Run(const Insert& statement);
  void Run(const Update& statement);
  void Run(const Delete& statement);
  void Run(const InsertBulk& statement);

 private:
  // The DONE of a statement that changed `rows` rows.
  void Changed(uint16_t curCmd, uint64_t rows);

  Session& session_;
};

}  // namespace tds
