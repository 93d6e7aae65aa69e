#include "engine/UStageApply.h"

#include "db/UniConnection.h"
#include "db/UniQuery.h"
#include "engine/UDataWriter.h"
#include "platform/TextUtil.h"

namespace quarrow {

TStageApplySql StageApplySql(const TSqlCreator& creator, const std::string& stage,
                             const std::vector<std::string>& values, const std::string& stageKey, bool keepReadOrder) {
  TStageApplySql sql;
  const std::string load = LowerCase(creator.Struct().LoadType);
  const std::string table = creator.QualifiedTableName();
  const std::string insert = "insert into " + table + " (" + creator.FieldList() + ") \r\n  select " +
                             JoinStrings(values, ",") + " from " + stage + " s";
  const std::string inReadOrder = keepReadOrder ? " order by s.r" : "";
  sql.setBased = load == "update" || load == "upsert";
  if (!sql.setBased) {
    sql.apply = insert + inReadOrder;
    return sql;
  }
  // One join of the table with the staged rows; each key occurs once in a batch, so every row
  // gets exactly one staged row's values.
  const auto& fields = creator.Struct().FieldNames;
  const size_t keyIndex = creator.UpdateKeyIndex();
  const std::string targetKey = creator.QuoteField(fields[keyIndex]);
  std::vector<std::string> sets;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != keyIndex) sets.push_back(creator.QuoteField(fields[i]) + " = " + values[i]);
  }
  if (sets.empty()) sets.push_back(targetKey + " = " + targetKey);
  sql.apply = "update " + table + " set " + JoinStrings(sets, ", ") + "\r\nfrom " + stage + " s where " + stageKey +
              " = " + table + "." + targetKey;
  if (load == "upsert") {
    sql.insertMissing = insert + " where not exists (select 1 from " + table + " t where t." + targetKey + " = " +
                        stageKey + ")" + inReadOrder;
  }
  return sql;
}

std::string RepeatedStagedKeySql(const std::string& stage, const std::string& keyColumn) {
  return "select count(*) from (select " + keyColumn + " from " + stage + " where " + keyColumn +
         " is not null group by " + keyColumn + " having count(*) > 1) d";
}

void CreateStageTable(TUniConnection& connection, const std::string& stage, const std::string& createSql,
                      const std::string& indexSql, TLogger& log) {
  try {
    connection.ExecSQL("drop table " + stage);
  } catch (const std::exception&) {
    // none left from an earlier run on this connection
  }
  connection.ExecSQL(createSql);
  if (indexSql.empty()) return;
  try {
    connection.ExecSQL(indexSql);
  } catch (const std::exception& error) {
    log.Debug(std::string("TBulkExecutor: no index on the staged keys: ") + error.what());
  }
}

void DropStageTable(TUniConnection& connection, const std::string& stage, TLogger& log) {
  try {
    connection.ExecSQL("drop table " + stage);
  } catch (const std::exception& error) {
    log.Debug(std::string("TBulkExecutor: ") + error.what());
  }
}

bool StagedKeysOnceEach(TUniConnection& connection, const std::string& repeatedKeySql, TStagedBatch& batch) {
  TUniQuery query(&connection);
  query.SQL = repeatedKeySql;
  query.Open();
  if (query.AsString(0) == "0") return true;
  // Row by row, the later row wins, as one statement per row would have it.
  batch.refusal = "a key occurs more than once in the batch";
  return false;
}

void ApplyStagedBatch(TUniConnection& connection, const TStageApplySql& sql, size_t rows) {
  if (sql.setBased) {
    // One transaction: the batch is applied whole or not at all.
    connection.StartTransaction();
    try {
      connection.ExecSQL(sql.apply);
      if (!sql.insertMissing.empty()) connection.ExecSQL(sql.insertMissing);
      connection.Commit();
    } catch (...) {
      connection.Rollback();
      throw;
    }
    return;
  }
  const int64_t applied = connection.ExecSQL(sql.apply);
  if (applied != static_cast<int64_t>(rows)) {
    // The statement is atomic: anything else means the server did something we did not ask.
    throw EItemAbort("The target took " + std::to_string(applied) + " of the " + std::to_string(rows) +
                     " rows of a batch");
  }
}

}  // namespace quarrow
