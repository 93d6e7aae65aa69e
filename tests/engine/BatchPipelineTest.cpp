// How the bulk load's pipeline holds rows: batches are cut by bytes as well as by rows, and a row
// slot reused for a later batch does not keep the buffers of a large value it held before. A
// target that only records what it is given stands in for the server.
#include <gtest/gtest.h>

#include "app/UClassRegistrations.h"
#include "db/UniConnection.h"
#include "engine/UBatchPipeline.h"
#include "engine/USqlCreator.h"

namespace quarrow {
namespace {

// Records each batch it is given: its rows, and the largest value buffer kept by a slot that is
// not part of it (left from an earlier batch).
class TRecordingTarget : public TBatchTarget {
 public:
  void CreateOn(TUniConnection&) const override {}
  void DropFrom(TUniConnection&) const override {}
  void NoteKey(TStagedBatch&, const TStagedRow&) const override {}
  bool Fill(TUniConnection&, TStagedBatch& batch) const override {
    counts.push_back(batch.count);
    for (size_t k = batch.count; k < batch.rows.size(); ++k) {
      const TStagedRow& row = batch.rows[k];
      for (size_t c = 0; c < row.values.size(); ++c) {
        idleCapacity = std::max({idleCapacity, row.values[c].text.capacity(), row.sourceText[c].capacity()});
      }
    }
    return true;
  }
  void Apply(TUniConnection&, const TStagedBatch&) const override {}

  mutable std::vector<size_t> counts;
  mutable size_t idleCapacity = 0;
};

class BatchPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterProgramClasses();
    connection.ProviderName = "MsSql";
  }
  // Runs `rows` rows of one column through a pipeline; row r holds `sizeOf(r)` bytes.
  template <typename Size>
  void Load(int rows, int batchRows, size_t bytesLimit, Size sizeOf) {
    TOneByOneExecutor rowPath(creator, connection);
    TBatchPipelineOptions options;
    options.BatchRows = batchRows;
    options.BatchBytesLimit = bytesLimit;
    options.Overlap = false;
    TBatchPipeline pipeline(target, connection, rowPath, 1, options, false, TLog::Global());
    for (int r = 1; r <= rows; ++r) {
      TStagedRow& row = pipeline.CurrentRow();
      const size_t size = sizeOf(r);
      row.sourceText[0].assign(size, 'x');
      row.sourceNull[0] = false;
      row.values[0].kind = TParamValue::Kind::Bytes;
      row.values[0].text.assign(size, 'x');
      pipeline.EndRow(r);
    }
    pipeline.Finish();
  }

  TSqlCreator creator;
  TUniConnection connection;
  TRecordingTarget target;
};

TEST_F(BatchPipelineTest, BatchesAreCutByRowsOrByBytesWhicheverComesFirst) {
  constexpr size_t kLimit = 1u << 20;
  struct Case {
    const char* what;
    int rows;
    int batchRows;
    size_t large;  // bytes of every tenth row's value (others hold 10)
    std::vector<size_t> counts;
  } cases[] = {
      {"small rows: by rows", 25, 10, 10, {10, 10, 5}},
      // 200 KB, held twice (as read and as bound): the third large row passes the limit.
      {"large rows: by bytes", 45, 100, 200u << 10, {30, 15}},
      {"one value beyond the limit: a batch of its own row and those before", 12, 100, 2u << 20, {10, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target.counts.clear();
    Load(c.rows, c.batchRows, kLimit, [&](int r) { return r % 10 == 0 ? c.large : size_t{10}; });
    EXPECT_EQ(target.counts, c.counts);
  }
}

TEST_F(BatchPipelineTest, ASlotDoesNotKeepALargeValuesBufferForLaterBatches) {
  // Batches of 5 rows, the first with 1 MB in its third row; from row 11 on every row holds 1 MB,
  // and the 3 MB limit cuts batches of 2 rows. Their idle slots, the third among them, keep no
  // megabyte from the first batch.
  Load(20, 5, 3u << 20, [](int r) { return r == 3 || r > 10 ? size_t{1} << 20 : size_t{100}; });
  EXPECT_EQ(target.counts, (std::vector<size_t>{5, 5, 2, 2, 2, 2, 2}));
  EXPECT_LE(target.idleCapacity, kKeptValueCapacity);
}

TEST(StagedBatchTest, ClearingABatchReleasesOnlyLargeValueBuffers) {
  TStagedBatch batch;
  TStagedRow& row = batch.rows.emplace_back();
  row.values.resize(2);
  row.sourceText.resize(2);
  row.direct.resize(2);
  row.values[0].text.assign(1u << 20, 'b');
  row.sourceText[0].assign(1u << 20, 'b');
  row.direct[0].chars.assign(1u << 20, 'b');
  row.values[1].text.assign(100, 's');
  row.sourceText[1].assign(100, 's');
  const char* small = row.values[1].text.data();
  batch.count = 1;
  batch.bytes = 3u << 20;
  batch.Clear();
  EXPECT_EQ(batch.count, 0u);
  EXPECT_EQ(batch.bytes, 0u);
  EXPECT_LE(row.values[0].text.capacity(), kKeptValueCapacity);
  EXPECT_LE(row.sourceText[0].capacity(), kKeptValueCapacity);
  EXPECT_LE(row.direct[0].chars.capacity(), kKeptValueCapacity);
  // Small buffers stay for the next rows: reading them allocates nothing.
  EXPECT_EQ(row.values[1].text.data(), small);
  EXPECT_GE(row.sourceText[1].capacity(), 100u);
}

}  // namespace
}  // namespace quarrow
