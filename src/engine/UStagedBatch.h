#pragma once
// A batch of converted rows on its way through a staging table, and why the server refused it.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/DataProvider.h"
#include "engine/UDirectValues.h"

namespace quarrow {

// SQL Server's error 1205: the statement's transaction was rolled back to resolve a deadlock.
constexpr int kDeadlockVictim = 1205;
// A batch (or the staging probe) the server chose as a deadlock victim is sent again as a whole
// this many times before it goes row by row: the next try usually succeeds, and row by row is slow.
constexpr int kDeadlockRetries = 3;

// The server's error number of a failure; 0 when it did not come from the server.
int ServerErrorNumber(const std::exception& error);

// A value buffer of a row slot larger than this is released when its batch is done.
constexpr size_t kKeptValueCapacity = 64u << 10;

struct TStagedRow {
  int record = 0;
  std::vector<TParamValue> values;  // as bound, one per destination field
  // The values as read, for the bad-row file; a NULL keeps its text buffer for the next row.
  // A value bound as it was read (bytes) is not held twice: its source is the bound value.
  std::vector<std::string> sourceText;
  std::vector<bool> sourceNull;
  std::vector<bool> sourceBound;
  // The values as bulk copy sends them straight into the destination, one per field.
  std::vector<TDirectValue> direct;

  // The value of column `c` as read (not NULL).
  std::string_view Source(size_t c) const { return sourceBound[c] ? std::string_view(values[c].text) : sourceText[c]; }
  // Releases the buffers above kKeptValueCapacity.
  void ReleaseLargeBuffers();
};

struct TStagedBatch {
  std::vector<TStagedRow> rows;  // reused from batch to batch; the first `count` are this batch's
  size_t count = 0;
  size_t bytes = 0;
  // Keys of the batch (Update, Upsert): a key twice in one batch needs the rows applied in order,
  // one by one.
  std::unordered_set<int64_t> wholeKeys;
  std::unordered_set<std::string> textKeys;
  bool nullKey = false;
  bool repeatedKey = false;  // or a whole-number key out of its column's range: row by row
  std::string refusal;       // why the server refused the batch, set while staging or applying
  int refusalNumber = 0;     // the server's error number of the refusal, when it came from the server
  // Applying it failed on its way: it may be stored when the connection broke meanwhile.
  bool applyFailed = false;
  // Straight into the destination: a value the server must convert itself sends the batch
  // through the staging table instead.
  bool viaStaging = false;

  void Refuse(const std::exception& error);
  int LastRecord() const { return count > 0 ? rows[count - 1].record : 0; }
  // Empties the batch for the next one. Its row slots keep their buffers, so that reading the
  // next rows allocates nothing, except buffers above kKeptValueCapacity: a slot that once held
  // a large value must not hold its memory for the rest of the load.
  void Clear();

};

}  // namespace quarrow
