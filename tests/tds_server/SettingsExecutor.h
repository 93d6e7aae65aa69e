#pragma once
// SET options, SET IDENTITY_INSERT, USE and this server's DBCC hooks: what changes the session's
// state without touching data.
#include "Statements.h"

namespace tds {

class Session;

class SettingsExecutor {
 public:
  explicit SettingsExecutor(Session& session) : session_(session) {}

  void Run(const SetIdentityInsert& statement);
  void Run(const SetOption& statement);
  void Run(const UseDatabase& statement);
  void Run(const DbccTestHook& statement);

 private:
  Session& session_;
};

}  // namespace tds
