#include "engine/UMsSqlWriter.h"

#include <set>
#include <stdexcept>

#include "base/ULog.h"
#include "db/UniQuery.h"
#include "platform/TextUtil.h"

namespace quarrow {

std::string TMsSqlWriter::SelectExecutorKind() const {
  std::string load = LowerCase(TableStruct().LoadType);
  if ((load == "append" || load == "replace" || load == "update" || load == "upsert") && BulkBatchRows() > 0) {
    return "loader";
  }
  return "one_by_one";
}

void TMsSqlWriter::CheckTarget() {
  // The server sets rowversion (timestamp) columns itself: a table with one loads as long as the
  // session does not write it.
  for (const auto& field : FieldNames()) {
    if (SameText(TableStruct().DBTypes.Value(field), "timestamp")) {
      TargetBlocked = true;
      throw std::runtime_error("Cannot insert an explicit value into a timestamp column.");
    }
  }
}

void TMsSqlWriter::BeforeRows() {
  HasIdentityColumn = false;
  sessionSetup_.clear();
  // Date texts are bound either rewritten as year-month-day or, for formats SQL Server reads
  // itself, as they came (month first, as us_english reads them). A login whose language reads
  // day first would swap day and month in both; the session reads dates as us_english does.
  sessionSetup_.push_back("SET DATEFORMAT mdy");
  Execute(sessionSetup_.back());
  // Names go into the catalogue queries as escaped literals.
  std::string schema = SqlCreator().Struct().SchemaName;
  std::string table = SqlCreator().Struct().TableName;
  auto literal = [](const std::string& text) { return "'" + ReplaceAll(text, "'", "''") + "'"; };
  const std::string queries[] = {
      "select c.name as column_name from sys.objects o inner join SYS.IDENTITY_COLUMNS c on o.object_id = "
      "c.object_id join sys.schemas s on s.schema_id = o.schema_id and s.name=" + literal(schema) + " and o.name=" +
          literal(table),
      "select COLUMN_NAME from INFORMATION_SCHEMA.COLUMNS where TABLE_SCHEMA = " + literal(schema) +
          " and TABLE_NAME=" + literal(table) +
          " and COLUMNPROPERTY(object_id(TABLE_NAME), COLUMN_NAME, 'IsIdentity') = 1 "};
  std::set<std::string> identities;
  bool identitiesKnown = false;
  for (const std::string& sql : queries) {
    try {
      TUniQuery query(Connection);
      query.SQL = sql;
      query.Open();
      for (; !query.Eof(); query.Next()) identities.insert(UpperCase(query.AsString(0)));
      identitiesKnown = true;
    } catch (const std::exception& error) {
      (Log != nullptr ? *Log : TLog::Global()).Debug(std::string("DetectIdentifyField: ") + error.what());
    }
  }
  std::set<std::string> written;
  for (const auto& field : FieldNames()) written.insert(UpperCase(field));
  targetNumbersRows_ = !identitiesKnown;
  for (const auto& identity : identities) {
    if (written.count(identity)) {
      HasIdentityColumn = true;
    } else {
      targetNumbersRows_ = true;
    }
  }
  if (!HasIdentityColumn) return;
  try {
    const std::string identityInsert = "SET IDENTITY_INSERT " + SqlCreator().QualifiedTableName() + " ON";
    Execute(identityInsert);
    sessionSetup_.push_back(identityInsert);
  } catch (const std::exception&) {
  }
}

void TMsSqlWriter::AfterRows() {
  if (!HasIdentityColumn) return;
  try {
    Execute("SET IDENTITY_INSERT " + SqlCreator().QualifiedTableName() + " OFF");
  } catch (const std::exception&) {
  }
}

}  // namespace quarrow
