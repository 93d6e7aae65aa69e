#include "QueryExecutor.h"

#include "Session.h"

namespace tds {

void QueryExecutor::Run(const Select& statement) {
  Session& s = session_;
  const TokenSpan& query = statement.query;
  Stmt stmt = s.PrepareTranslated(s.Translate(query.begin, query.end), statement.secondText);
  s.BindParams(stmt.get());
  s.RunQuery(stmt.get(), true, s.ExpressionItemTypes(stmt.get(), query.begin, query.end));
}

void QueryExecutor::Run(const Print& statement) {
  const Value v = session_.EvaluateScalar(statement.value.begin, statement.value.end);
  session_.sink_->Info(0, v.kind == Value::Int ? std::to_string(v.i) : v.s);
}

bool QueryExecutor::ConditionHolds(const IfStatement& statement) {
  Session& s = session_;
  const TokenSpan& condition = statement.condition;
  const std::string& nearToken = statement.conditionText;
  Stmt stmt = s.PrepareTranslated("SELECT CASE WHEN " + s.Translate(condition.begin, condition.end) + " THEN 1 ELSE 0 END",
                                  nearToken);
  s.BindParams(stmt.get());
  if (!s.StepOrRaise(stmt.get(), nearToken)) Raise(s.MapSqliteError(SQLITE_DONE, sqlite3_errmsg(s.db_), nearToken));
  return sqlite3_column_int(stmt.get(), 0) != 0;
}

}  // namespace tds
