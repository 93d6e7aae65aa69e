#pragma once
// Making, dropping and applying a staging table, shared by the staging tables that hold values as
// read (converted by the apply) and those that hold them typed like the destination. The apply:
// one INSERT ... SELECT for Append and Replace; for Update one UPDATE joined on the key, for
// Upsert that and an INSERT of the rows whose key the target lacks.
#include <string>
#include <vector>

#include "base/ULog.h"
#include "engine/UStagedBatch.h"
#include "engine/USqlCreator.h"

namespace quarrow {

class TUniConnection;

struct TStageApplySql {
  std::string apply;          // the INSERT (Append, Replace) or the UPDATE (Update, Upsert)
  std::string insertMissing;  // Upsert: the INSERT of rows with new keys
  bool setBased = false;      // Update or Upsert: both statements run in one transaction
};

// Builds the statements over the staging table `stage` (aliased "s", rows numbered in [r]);
// `values` are the field values as expressions over it, `stageKey` the staged key as the target's
// key column compares with it (Update and Upsert).
TStageApplySql StageApplySql(const TSqlCreator& creator, const std::string& stage,
                             const std::vector<std::string>& values, const std::string& stageKey, bool keepReadOrder);

// Counts the keys a staged batch holds more than once, as the server compares them.
std::string RepeatedStagedKeySql(const std::string& stage, const std::string& keyColumn);

// Creates the staging table `stage` by `createSql` on `connection`, replacing one left there by an
// earlier load, with the index `indexSql` (if any; a server that refuses it loses only speed).
void CreateStageTable(TUniConnection& connection, const std::string& stage, const std::string& createSql,
                      const std::string& indexSql, TLogger& log);
void DropStageTable(TUniConnection& connection, const std::string& stage, TLogger& log);

// Whether the staged batch holds each key once, as the server compares keys (`repeatedKeySql`, of
// RepeatedStagedKeySql); if not, the batch must go row by row (batch.refusal says why).
bool StagedKeysOnceEach(TUniConnection& connection, const std::string& repeatedKeySql, TStagedBatch& batch);

// Runs the statements; raises what the server refused, and EItemAbort when an INSERT stored
// other than the batch's `rows`.
void ApplyStagedBatch(TUniConnection& connection, const TStageApplySql& sql, size_t rows);

}  // namespace quarrow
